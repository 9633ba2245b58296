#!/bin/sh
# Writes NEWS.md as a Debian changelog (deb-changelog(5)), which policy wants
# in every package: "## VERSION (YYYY-MM-DD)" headings, "- " items.
#   news-to-changelog.sh NEWS.md "NAME <EMAIL>" > changelog
set -eu
news=${1:?usage: news-to-changelog.sh NEWS.md MAINTAINER}
maintainer=${2:?usage: news-to-changelog.sh NEWS.md MAINTAINER}

# Each date becomes noon UTC, so the text depends on NEWS.md alone. Every entry
# must be strictly older than the one above it: releases made on one day are
# put a minute apart.
awk -v who="$maintainer" '
  function run(cmd,   out) {
    cmd | getline out
    close(cmd)
    return out
  }
  function close_entry(   t) {
    if (version == "") return
    t = run("date -u +%s -d \"" date " 12:00\"")
    if (newer != "" && t >= newer) t = newer - 60
    newer = t
    printf "\n -- %s  %s\n", who, run("LC_ALL=C date -u -R -d @" t)
  }
  /^## / {
    close_entry()
    if (printed) print ""
    version = $2
    date = $3
    gsub(/[()]/, "", date)
    printf "octovuelco (%s) unstable; urgency=medium\n\n", version
    printed = 1
    next
  }
  version == "" { next }
  /^- / { sub(/^- /, ""); print "  * " $0; next }
  /^  [^ ]/ { sub(/^  /, ""); print "    " $0; next }
  END { close_entry() }
' "$news"

#!/bin/sh
# Lints every shell script the repository tracks with shellcheck, and every
# Python file with pyflakes. A warning is silenced only on its own line, with
# the reason beside it.
#   lint.sh
# Needs: scripts/setup.sh test.
set -eu
cd "$(dirname "$0")/.."

# Shell scripts by their first line, whatever their names; the channels'
# PKGBUILDs are templates that check-channels.py lints once filled in.
shell=$(git ls-files -z | xargs -0 grep -l -m1 -E '^#!(/bin/sh|/usr/bin/env (ba)?sh|/bin/bash)' | sort)
python=$({
  git ls-files '*.py'
  git ls-files -z | xargs -0 grep -l -m1 -E '^#!/usr/bin/(env )?python3'
} | sort -u)

status=0
# shellcheck disable=SC2086  # one name per word: the repository's names have no spaces
shellcheck $shell || status=1
# shellcheck disable=SC2086
pyflakes3 $python || status=1
[ "$status" = 0 ] && echo "ok   shellcheck: $(echo "$shell" | wc -l) shell scripts; pyflakes: $(echo "$python" | wc -l) Python files"
exit "$status"

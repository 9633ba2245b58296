#!/bin/sh
# A bare Debian of another release, or of this one, to build and test in: made
# once with debootstrap from the archive apt already uses, then entered with an
# empty environment, as a new machine or Debian's container image has it.
#   debian-chroot.sh make SUITE DIR     debootstrap a minimal SUITE into DIR, once
#   debian-chroot.sh copy SUITE DIR     a bare SUITE in DIR, new: a copy of the one kept
#                                       in OCTOVUELCO_CHROOTS (/var/tmp/octovuelco-chroots)
#                                       as bare/SUITE, which nothing enters; made anew
#                                       there when it is a week old
#   debian-chroot.sh run [--bind PATH] DIR COMMAND
#                                       run the shell COMMAND inside DIR, as root,
#                                       with /dev and /proc mounted for it alone, and
#                                       the folder PATH at the same path inside, so
#                                       that what is built in there runs out here too
# Needs root and debootstrap (scripts/setup.sh test).
set -eu
usage="usage: debian-chroot.sh make SUITE DIR | copy SUITE DIR | run [--bind PATH] DIR COMMAND"

# The archive apt already uses on this machine.
mirror() {
  uri=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2> /dev/null | head -n 1)
  [ -n "$uri" ] || uri=$(awk '$1 == "deb" { print $2; exit }' /etc/apt/sources.list 2> /dev/null)
  [ -n "$uri" ] || { echo "debian-chroot.sh: no Debian archive in apt's sources" >&2; exit 1; }
  echo "${uri%% *}"
}

# The archive's suites as a new Debian install lists them: the release, its
# updates and its security updates (where browsers are updated).
fresh_sources() {
  uri=$(mirror)
  security=$(sed -n 's/^URIs: *\(.*debian-security\)$/\1/p' \
    /etc/apt/sources.list.d/debian.sources 2> /dev/null | head -n 1)
  [ -n "$security" ] || security=${uri%/debian}/debian-security
  rm -f "$2/etc/apt/sources.list.d/debian.sources"
  printf 'deb %s %s main\ndeb %s %s-updates main\ndeb %s %s-security main\n' \
    "$uri" "$1" "$uri" "$1" "$security" "$1" > "$2/etc/apt/sources.list"
}

case "${1:-}" in
  make)
    suite=${2:?$usage}
    dir=${3:?$usage}
    if [ -x "$dir/bin/sh" ] && [ -f "$dir/.made" ]; then
      echo "debian-chroot.sh: $dir holds Debian $suite already"
      exit 0
    fi
    rm -rf "$dir"
    debootstrap --variant=minbase "$suite" "$dir" "$(mirror)" > "$dir.log" 2>&1 ||
      { tail -n 20 "$dir.log" >&2; exit 1; }
    fresh_sources "$suite" "$dir"
    cp /etc/resolv.conf "$dir/etc/resolv.conf"
    # This machine's own certificate authorities (where its network reaches
    # the registries through a TLS proxy, the proxy's), as any machine on
    # its network is given them: ca-certificates adds them when it is
    # installed, and npm, which keeps its own list, is told to read the
    # system's.
    if [ -n "$(ls /usr/local/share/ca-certificates 2> /dev/null)" ]; then
      mkdir -p "$dir/usr/local/share/ca-certificates"
      cp -R /usr/local/share/ca-certificates/. "$dir/usr/local/share/ca-certificates/"
      echo "cafile=/etc/ssl/certs/ca-certificates.crt" > "$dir/etc/npmrc"
    fi
    touch "$dir/.made"
    ;;
  copy)
    suite=${2:?$usage}
    dir=${3:?$usage}
    kept=${OCTOVUELCO_CHROOTS:-/var/tmp/octovuelco-chroots}/bare/$suite
    mkdir -p "$(dirname "$kept")"
    # One run makes it while another waits; a week-old one would lag behind
    # the bare system that the archive gives today.
    (
      flock 9
      if [ -f "$kept/.made" ] && [ -n "$(find "$kept/.made" -mtime +6)" ]; then
        rm -rf "$kept"
      fi
      "$0" make "$suite" "$kept"
      rm -rf "$dir"
      cp -a "$kept" "$dir"
      fresh_sources "$suite" "$dir"
    ) 9> "$kept.lock"
    ;;
  run)
    shift
    bind=""
    if [ "${1:-}" = --bind ]; then
      bind=$(cd "${2:?$usage}" && pwd)
      shift 2
    fi
    dir=$(cd "${1:?$usage}" && pwd)
    command=${2:?$usage}
    # In mount and PID namespaces of its own: its mounts, and whatever it
    # leaves running, go with it when it ends or is stopped (the kernel ends
    # a PID namespace with its first process), and only its own. Another run
    # in the same chroot at the same time shares its root, not its
    # namespaces.
    # shellcheck disable=SC2016  # expanded by the inner shell
    exec unshare --mount --pid --fork --kill-child sh -euc '
      dir=$1 bind=$2 command=$3
      mount --rbind /dev "$dir/dev"
      mount -t proc proc "$dir/proc"
      if [ -n "$bind" ]; then
        mkdir -p "$dir$bind"
        mount --bind "$bind" "$dir$bind"
      fi
      exec env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin chroot "$dir" sh -c "$command"' \
      sh "$dir" "$bind" "$command"
    ;;
  *)
    echo "$usage" >&2
    exit 2
    ;;
esac

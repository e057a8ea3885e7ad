#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Follows one of the README's routes on a fresh Debian 12, as a new user would: makes the system
# with debootstrap (minbase, from the mirror that this machine's apt uses), copies this tree into
# the home folder of an ordinary user who has sudo, as after a desktop installation, and runs the
# route there as that user, with nothing installed beforehand:
#   run      tools/run.sh --build-only, then Tracebox on the sample player (tools/run.sh --sample
#            tracebox), which needs no display; the default
#   package  tools/deps.sh package && tools/check_package.sh, the route of the install
#   tools/fresh_debian.sh [run|package]
# Says "skipped" and why, and exits 0, where it cannot run: without root (or sudo without a
# password), without debootstrap where apt cannot install it, or with no answer from the mirror.
# Nothing is kept between runs: the system lies in a new folder of FRESH_DEBIAN_DIR (default
# TMPDIR or /tmp) and is removed at the end, unless FRESH_DEBIAN_KEEP=1.
set -euo pipefail
cd "$(dirname "$0")/.."

route=${1:-run}
case "$route" in
  run) commands='tools/run.sh --build-only && tools/run.sh --keep --sample tracebox' ;;
  package) commands='tools/deps.sh package && tools/check_package.sh' ;;
  *) echo "usage: tools/fresh_debian.sh [run|package]" >&2; exit 2 ;;
esac
suite=bookworm
say() { echo "fresh_debian: $*" >&2; }
skip() { say "skipped: $*"; exit 0; }

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    exec sudo -n --preserve-env=FRESH_DEBIAN_DIR,FRESH_DEBIAN_KEEP,TMPDIR "$PWD/tools/fresh_debian.sh" "$@"
  fi
  skip "making a Debian system with debootstrap and entering it needs root (or sudo without a password)"
fi

# The mirrors that apt uses here, in either format of sources: "deb [options] URI suite..." lines
# and deb822 "URIs:" fields; Debian's own (…/debian) and that of its security updates.
uris=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
  sed -n -e 's/^[[:space:]]*deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\).*/\2/p' \
         -e 's/^[[:space:]]*URIs:[[:space:]]*//p' | tr ' \t' '\n\n' | sed 's#/*$##') || true
mirror=$(grep -E '^[a-z]+://.*/debian$' <<<"$uris" | head -n 1) || true
mirror=${mirror:-http://deb.debian.org/debian}
security=$(grep -E '^[a-z]+://.*/debian-security$' <<<"$uris" | head -n 1) || true

probe=$(mktemp)
trap 'rm -f "$probe"' EXIT
timeout 60 /usr/lib/apt/apt-helper download-file "$mirror/dists/$suite/Release" "$probe" >/dev/null 2>&1 ||
  skip "no answer from the mirror $mirror (the one in /etc/apt/sources.list*)"
if ! command -v debootstrap >/dev/null; then
  say "installing debootstrap"
  { apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap; } >&2 ||
    skip "debootstrap is not installed, and apt-get could not install it"
fi

parent=${FRESH_DEBIAN_DIR:-${TMPDIR:-/tmp}}
mkdir -p "$parent"
root=$(mktemp -d "$parent/fresh-debian-XXXXXX")
chmod 755 "$root"
finish() {
  status=$?
  rm -f "$probe" "$root.route.log" "$root.debootstrap.log"
  # Every mount of the system was made in a mount namespace of its own, gone with it; a folder
  # that is still a mount point is left alone rather than removed through.
  if grep -q -F " $root/" /proc/self/mounts; then
    say "$root still holds mounts: left in place"
  elif [ "${FRESH_DEBIAN_KEEP:-0}" = 1 ]; then
    say "kept: $root"
  else
    rm -rf "$root"
  fi
  exit "$status"
}
trap finish EXIT

started=$(date +%s)
say "debootstrap $suite from $mirror into $root"
debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$root.debootstrap.log" 2>&1 || {
  tail -n 20 "$root.debootstrap.log" >&2
  rm -f "$root.debootstrap.log"
  say "debootstrap failed"
  exit 1
}
rm -f "$root.debootstrap.log"
made=$(date +%s)

# The sources of an installed system: the release, its updates and its security updates.
{
  echo "deb $mirror $suite main"
  echo "deb $mirror $suite-updates main"
  [ -z "$security" ] || echo "deb $security $suite-security main"
} >"$root/etc/apt/sources.list"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# A host name of its own, which sudo finds in /etc/hosts.
echo fresh-debian >"$root/etc/hostname"
echo "127.0.1.1 fresh-debian" >>"$root/etc/hosts"

# The tree as a clone of it holds it: its files, with the changes not yet committed, and no
# build folder.
home=$root/home/user
mkdir -p "$home/songlift-tracebox"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf - | tar -xf - -C "$home/songlift-tracebox"
else
  tar --exclude=./build --exclude=./.git -cf - . | tar -xf - -C "$home/songlift-tracebox"
fi

# Inside: /proc and a terminal of its own, then the user with sudo, then the route under that
# user's login, with an environment of its own, bounded in time. What the route prints goes to a
# log, shown when it fails.
log=$root.route.log
set +e
unshare --mount --uts --propagation private --fork chroot "$root" /bin/bash -euo pipefail -c '
  mount -t proc proc /proc
  mount -t devpts -o newinstance,ptmxmode=0666 devpts /dev/pts 2>/dev/null || true
  hostname fresh-debian
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q && apt-get install -y -q --no-install-recommends sudo
  useradd --create-home --shell /bin/bash user 2>/dev/null || useradd --shell /bin/bash user
  echo "user ALL=(ALL) NOPASSWD: ALL" >/etc/sudoers.d/user
  chown -R user:user /home/user
  echo "fresh_debian: the system holds $(dpkg-query -W | wc -l) packages" >&2
  start=$(date +%s)
  timeout 1800 runuser -l user -c "cd ~/songlift-tracebox && $1"
  echo "fresh_debian: the route took $(( $(date +%s) - start )) s; the system holds $(dpkg-query -W | wc -l) packages" >&2
' fresh-debian "$commands" >"$log" 2>&1
status=$?
set -e
grep '^fresh_debian: ' "$log" >&2 || true
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log" >&2
  rm -f "$log"
  say "the $route route failed (status $status)"
  exit 1
fi

if [ "$route" = run ]; then
  # The sandbox that run.sh kept, as the system's user sees it: the report must be whole.
  sandbox=$(sed -n 's/^sandbox kept: //p' "$log" | tail -n 1)
  [ -n "$sandbox" ] || { say "tools/run.sh did not say where the sandbox is"; exit 1; }
  for file in DebugList volumes iPodDB Songs Playlist; do
    [ -s "$root$sandbox/Tracebox/$file" ] || { say "the report in the sandbox holds no $file"; exit 1; }
  done
fi
say "the $route route passed on a fresh Debian: debootstrap $(( made - started )) s, in all $(( $(date +%s) - started )) s"

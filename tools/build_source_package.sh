#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian source package and its binary packages as a distribution's build daemon
# would: in a clean Debian 12 chroot made with debootstrap, with only what debian/control's
# Build-Depends brings, by an unprivileged user (`dpkg-buildpackage -us -uc`); then lintian
# (`-I --pedantic`, failing on any error or warning) on the source and binary packages, in the
# same chroot, and tools/check_package.sh on the binary package. Fails on the first fault.
#   tools/build_source_package.sh SCRATCH
# SCRATCH holds the pristine chroot (SCRATCH/bookworm, made once and kept; FRESH=1 makes it
# anew), the chroot of this build (SCRATCH/build, made anew from it) and the results
# (SCRATCH/out: .dsc, .tar.xz, .deb, -dbgsym .deb, .buildinfo, .changes, build.log,
# lintian.log). The sources are the work tree's files that git tracks or would track.
# Needs root (debootstrap, chroot, mount) and debootstrap, and for the last step what
# `tools/deps.sh test` installs; MIRROR overrides the Debian mirror, which is otherwise the first
# that this machine's apt sources name.
set -euo pipefail
tree=$(cd "$(dirname "$0")/.." && pwd)

fail() {
  echo "build_source_package: $*" >&2
  exit 1
}

[ $# -eq 1 ] || { echo "usage: tools/build_source_package.sh SCRATCH" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || fail "needs root for debootstrap and chroot"
command -v debootstrap >/dev/null || fail "debootstrap is missing (apt-get install debootstrap)"
mkdir -p "$1"
scratch=$(cd "$1" && pwd)
case "$scratch/" in "$tree"/*) fail "SCRATCH lies inside the work tree" ;; esac

suite=bookworm
if [ -z "${MIRROR:-}" ]; then
  MIRROR=$( (cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null || true) |
           sed -n -E 's#^(deb +(\[[^]]*\] +)?|URIs: +)([a-z]+://[^ ]*/debian)/? *.*$#\3#p' | head -n1)
fi
[ -n "$MIRROR" ] || fail "no Debian mirror in /etc/apt/sources.list*; set MIRROR"

version=$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Version)
source=$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Source)
start=$SECONDS
stage() {
  echo "== build_source_package: $* (at $((SECONDS - start)) s)" >&2
}

base=$scratch/$suite
if [ "${FRESH:-0}" = 1 ] || [ ! -f "$base/.complete" ]; then
  stage "debootstrap $suite from $MIRROR"
  rm -rf "$base"
  debootstrap --variant=buildd "$suite" "$base" "$MIRROR" >"$scratch/debootstrap.log" 2>&1 ||
    fail "debootstrap failed; see $scratch/debootstrap.log"
  touch "$base/.complete"
fi

root=$scratch/build
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" || true; done
}
trap cleanup EXIT
stage "a clean chroot"
for point in proc dev/pts; do mountpoint -q "$root/$point" 2>/dev/null && umount "$root/$point"; done
rm -rf "$root"
cp -a "$base" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" && mounted+=("$root/dev/pts")
in_root() {
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 HOME=/root \
    DEBIAN_FRONTEND=noninteractive "$@"
}
# As many compilers at once as DEB_BUILD_OPTIONS says, else as this machine has cores.
build_options=${DEB_BUILD_OPTIONS:-parallel=$(nproc)}
as_builder() {
  chroot --userspec=builder:builder "$root" env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8 HOME=/build \
    DEB_BUILD_OPTIONS="$build_options" "$@"
}
in_root useradd --home-dir /build --no-create-home --user-group builder
mkdir -p "$root/build/$source-$version"
(cd "$tree" && git ls-files -z --cached --others --exclude-standard |
   tar --null --files-from=- --ignore-failed-read --create --file=-) | tar -x -C "$root/build/$source-$version"
in_root chown -R builder:builder /build

stage "the build dependencies"
in_root apt-get update -q >&2
in_root sh -c "cd /build/$source-$version && apt-get build-dep -y -q --no-install-recommends ./" >&2
in_root apt-get install -y -q --no-install-recommends lintian >&2

stage "dpkg-buildpackage -us -uc"
out=$scratch/out
rm -rf "$out"
mkdir -p "$out"
status=0
as_builder sh -c "cd /build/$source-$version && dpkg-buildpackage -us -uc" >"$out/build.log" 2>&1 || status=$?
tail -n 15 "$out/build.log" >&2
[ "$status" -eq 0 ] || fail "dpkg-buildpackage failed (status $status); see $out/build.log"
find "$root/build" -maxdepth 1 -type f -name "${source}*" -exec cp -t "$out" {} +

stage "lintian -I --pedantic"
status=0
as_builder sh -c "cd /build && lintian -I --pedantic --fail-on error,warning ${source}_${version}_*.changes" \
  >"$out/lintian.log" 2>&1 || status=$?
cat "$out/lintian.log" >&2
[ "$status" -eq 0 ] || fail "lintian found errors or warnings (status $status)"

stage "tools/check_package.sh"
debs=("$out/${source}_${version}_"*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one binary package, found: ${debs[*]}"
"$tree/tools/check_package.sh" "${debs[0]}"

stage "done"
ls -l "$out" >&2

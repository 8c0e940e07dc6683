#!/usr/bin/env bash
# The Debian 13 stage of the test run: builds the program and runs its unit and end-to-end
# tests (scripts/test.sh default) inside a Debian 13 (trixie) root made with debootstrap
# from Debian's own packages, on a Debian 12 or 13 machine, as root.
#
#   scripts/debian13-stage.sh          # make or reuse the root, then run the stage in it
#   scripts/debian13-stage.sh --root   # only make sure the root is ready; print its path
#
# The root is kept between runs in $HALVORA_CI_CACHE/debian13 (default
# /var/cache/halvora-ci/debian13), outside the clone: making it takes minutes, reusing it
# seconds. A root is only ever used once the file `complete` beside it says it was finished;
# one left half-made by an interrupted run has no such file and is made again from scratch.
# Each run starts with scripts/install-deps.sh inside the root, so packages added to it later
# arrive in a kept root too. The compiler cache lives in the root, so later runs compile
# little.
#
# The packages come from the Debian mirror the machine's own apt sources name (else
# Debian's default, deb.debian.org), with the release's updates and security updates;
# HALVORA_DEBIAN_MIRROR chooses another mirror.
#
# Exit status: the stage's; 77 when it cannot run here (not root, no debootstrap, no mount
# namespaces).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

say() { printf 'debian13: %s\n' "$*" >&2; }
skip() { say "SKIP: $*"; exit 77; }

cache=${HALVORA_CI_CACHE:-/var/cache/halvora-ci}/debian13
root=$cache/root
done_file=$cache/complete
suite=trixie

# The first archive named <path> (debian, debian-security) in the machine's apt sources
# (one-line or deb822 form), without a trailing slash.
host_archive() {
  local path=$1 f
  local files=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
  for f in "${files[@]}"; do
    [[ -r $f ]] || continue
    # One-line form: "deb [options] URI suite components"; deb822: "URIs: URI".
    sed -n -E -e "s|^[[:space:]]*deb[[:space:]]+(\[[^]]*\][[:space:]]+)?([a-z]+://[^[:space:]]+/$path)/?[[:space:]].*|\2|p" \
      -e "s|^URIs:[[:space:]]*([a-z]+://[^[:space:]]+/$path)/?([[:space:]].*)?$|\1|p" "$f"
  done | head -n 1
}

# run_in_root <command...>: the command in the root, as root, with /proc, /sys and /dev of
# the machine. The root is made a mount point of its own first: WebKit's bubblewrap sandbox
# cannot set up its mounts under a plain chroot.
run_in_root() {
  unshare --mount --fork -- bash -euo pipefail -c '
    root=$1; shift
    mount --make-rprivate /
    mount --rbind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    exec chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      HOME=/root LANG=C.UTF-8 TERM=dumb "$@"
  ' bash "$root" "$@"
}

# Copies the clone's files (tracked and new, not ignored ones: no build trees) to <dest>.
copy_sources() {
  local dest=$1
  rm -rf "$dest"
  mkdir -p "$dest"
  git -C "$repo" ls-files -z --cached --others --exclude-standard |
    (cd "$repo" && tar --null --no-recursion --ignore-failed-read -T - -cf -) | tar -xf - -C "$dest"
}

make_root() {
  local mirror=${HALVORA_DEBIAN_MIRROR:-$(host_archive debian)}
  mirror=${mirror:-http://deb.debian.org/debian}
  local security
  security=$(host_archive debian-security)
  security=${security:-http://deb.debian.org/debian-security}
  local fresh=$cache/root.new
  say "making a Debian 13 root in $root from $mirror (takes minutes; kept for later runs)"
  rm -rf "$fresh" "$done_file"
  [[ ! -e $root ]] || rm -rf "$root"
  debootstrap --variant=minbase "$suite" "$fresh" "$mirror" >"$cache/debootstrap.log" 2>&1 || {
    tail -n 20 "$cache/debootstrap.log" >&2
    say "debootstrap failed (log: $cache/debootstrap.log)"
    return 1
  }
  # The release with its updates and security updates, as a Debian 13 machine has it.
  cat >"$fresh/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb $security $suite-security main
EOF
  # Nothing is started inside the root while packages are installed.
  printf '#!/bin/sh\nexit 101\n' >"$fresh/usr/sbin/policy-rc.d"
  chmod 755 "$fresh/usr/sbin/policy-rc.d"
  mv "$fresh" "$root"
  install -D -m 755 "$repo/scripts/install-deps.sh" "$root/opt/install-deps.sh"
  { run_in_root apt-get update -qq && run_in_root env DEBIAN_FRONTEND=noninteractive \
      apt-get full-upgrade -y -qq && run_in_root /opt/install-deps.sh; } >"$cache/install.log" 2>&1 || {
    tail -n 20 "$cache/install.log" >&2
    say "installing the packages failed (log: $cache/install.log)"
    return 1
  }
  run_in_root apt-get clean
  date -u +%FT%TZ >"$done_file"
}

[[ $(id -u) -eq 0 ]] || skip "needs root (debootstrap, chroot, mount namespaces)"
command -v debootstrap >/dev/null || skip "debootstrap is not installed (scripts/install-deps.sh installs it)"
unshare --mount --fork true 2>/dev/null || skip "this machine does not allow mount namespaces"
mkdir -p "$cache"

# One run at a time makes or uses the root.
exec 9>"$cache/lock"
flock 9

started=$SECONDS
if [[ ! -f $done_file || ! -x $root/usr/bin/apt-get ]]; then
  make_root
fi
say "root ready ($(cat "$done_file")) in $((SECONDS - started)) s"
if [[ ${1:-} == --root ]]; then
  echo "$root"
  exit 0
fi

work=$root/build/halvora
copy_sources "$work"
rc=0
# The format check too: the style is pinned so that Debian 13's clang-format agrees with
# Debian 12's.
run_in_root /bin/bash -c 'cd /build/halvora && scripts/check-format.sh && scripts/test.sh default' ||
  rc=$?
say "stage ended with status $rc after $((SECONDS - started)) s"
exit $rc

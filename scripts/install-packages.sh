#!/usr/bin/env bash
# Installs the Debian packages Quillon builds, runs and tests with; with --cli only those
# that building and running quillon-cli needs (the demo's). Packages already installed are
# left alone, and when every one is there nothing runs at all. When another installation
# holds the package manager's lock, this waits for it (up to QUILLON_APT_WAIT seconds,
# default 1800) instead of failing.
set -euo pipefail
CLI_PACKAGES=(build-essential cmake pkg-config
  firebird3.0-server-core libfbclient2 firebird-dev firebird3.0-utils)
ALL_PACKAGES=("${CLI_PACKAGES[@]}"
  qt6-base-dev libgl-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth jq openbox xdotool xclip scrot)
case "${1:-}" in
  --cli) PACKAGES=("${CLI_PACKAGES[@]}") ;;
  "") PACKAGES=("${ALL_PACKAGES[@]}") ;;
  *) echo "usage: $0 [--cli]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "The packages are installed."
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
WAIT=${QUILLON_APT_WAIT:-1800}
# apt-get waits for the dpkg lock itself (DPkg::Lock::Timeout); the lock of the package
# lists it does not wait for everywhere, so a run that finds a lock held is tried again.
apt_get() {
  local deadline=$((SECONDS + WAIT)) out status told=""
  while :; do
    status=0
    out=$($SUDO apt-get -o DPkg::Lock::Timeout="$WAIT" "$@" 2>&1) || status=$?
    if [ $status -eq 0 ]; then return 0; fi
    if grep -qiE "could not get lock|unable to lock|is another process using it" <<<"$out" && [ $SECONDS -lt $deadline ]; then
      [ -n "$told" ] || echo "Another installation holds the package manager's lock; waiting for it..." >&2
      told=1
      sleep 5
      continue
    fi
    printf '%s\n' "$out" >&2
    return $status
  done
}
echo "Installing: ${missing[*]}"
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test sprite-converter,
# and any further packages named as arguments. Does nothing when everything is
# already there, so the two top-level commands can call it on every run.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libspng-dev zlib1g-dev libicu-dev libcli11-dev
  qt6-base-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  binutils-m68k-linux-gnu
  clang libclang-rt-14-dev
  groff-base desktop-file-utils bash-completion libxml2-utils
  exfatprogs exfat-fuse
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"

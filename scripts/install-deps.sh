#!/usr/bin/env bash
# Installs the Debian packages that sprite-converter needs, and any further
# packages named as arguments. Does nothing when everything is already there,
# so the two top-level commands can call it on every run.
#
#   scripts/install-deps.sh [PACKAGE...]         to build and run the programs (./run.sh)
#   scripts/install-deps.sh --test [PACKAGE...]  also to test, fuzz and benchmark (./test.sh)
set -euo pipefail

# Building and running the three programs.
packages=(
  build-essential cmake ninja-build pkg-config
  libspng-dev zlib1g-dev libicu-dev libcli11-dev
  libgif-dev nlohmann-json3-dev
  qt6-base-dev fonts-dejavu-core
)
# Testing, fuzzing and benchmarking: the test and benchmark libraries, the
# 68k assembler the assembler sources are checked with, clang and its
# libFuzzer, the tools the install test checks the installed files with,
# exFAT (a folder that ignores case), and ccache, which keeps ./test.sh's
# builds short when their sources have not changed.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  binutils-m68k-linux-gnu
  clang libclang-rt-14-dev
  groff-base desktop-file-utils bash-completion libxml2-utils
  exfatprogs exfat-fuse
  ccache
)
if [ "${1:-}" = "--test" ]; then
  shift
  packages+=("${test_packages[@]}")
fi
packages+=("$@")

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

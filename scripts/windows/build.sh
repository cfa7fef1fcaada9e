#!/usr/bin/env bash
# The Windows programs, from a Debian machine: installs MinGW-w64 and Wine,
# builds the libraries from Debian's source packages into a prefix cached
# outside the clone (~/.cache/sprite-converter/mingw-KEY, KEY from the source
# versions, the compiler and the build options), builds png2spr.exe,
# spr2png.exe and sprite-converter.exe statically with warnings as errors,
# and packs them with their manual pages and licences into
# build/windows/sprite-converter-VERSION-windows-x64.zip.
#
#   scripts/windows/build.sh            the zip
#   scripts/windows/build.sh --tests    the zip, and the tests built too
#                                        (scripts/windows/test.sh runs them)
#   scripts/windows/build.sh --prefix   only the libraries: prints the prefix,
#                                        for CMake's preset windows:
#     export SC_MINGW_PREFIX=$(scripts/windows/build.sh --prefix)
#     cmake --preset windows && cmake --build build/windows -j6
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
tests=OFF
prefix_only=false
case "${1:-}" in
  --tests) tests=ON ;;
  --prefix) prefix_only=true ;;
  "") ;;
  *) echo "usage: $0 [--tests | --prefix]" >&2; exit 2 ;;
esac

# What the programs need to build (install-deps.sh's own list: the host's Qt
# tools among them, which the cross-built Qt runs), and besides: MinGW-w64,
# what unpacks Debian's source packages, GoogleTest's source (built into the
# prefix), groff for the manual pages, zip, ccache, and Wine, which runs the
# cross-built programs (the toolchain file names it); for the tests a virtual
# X screen to drive the window on.
packages=(g++-mingw-w64-x86-64-posix mingw-w64 mingw-w64-tools libz-mingw-w64-dev
  qt6-base-dev-tools dpkg-dev libgtest-dev libgmock-dev groff-base zip ccache wine wine64)
[ "$tests" = ON ] && packages+=(xvfb xauth x11-utils xdotool)
"$root/scripts/install-deps.sh" "${packages[@]}" >&2

# Debian's source packages: a deb-src line of our own, beside the system's.
sources=/etc/apt/sources.list.d/sprite-converter-src.sources
if ! apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package: qt6-base'; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo tee "$sources" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  $sudo apt-get update >&2
fi

# The prefix's key: what goes into it.
source_version() { apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -V | tail -1; }
key="$( {
  for p in libspng giflib qt6-base; do echo "$p $(source_version "$p")"; done
  dpkg-query -W g++-mingw-w64-x86-64-posix mingw-w64 libz-mingw-w64-dev libgtest-dev \
    nlohmann-json3-dev libcli11-dev qt6-base-dev-tools
  cat "$here/build-deps.sh" "$here/mingw-w64-x86_64.cmake"
} | sha256sum | cut -c1-16)"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/sprite-converter"
prefix="$cache/mingw-$key"
if [ ! -e "$prefix/.complete" ]; then
  echo "Building the Windows libraries into $prefix (once; cached)" >&2
  rm -rf "$prefix"
  start=$SECONDS
  "$here/build-deps.sh" "$prefix" >&2
  touch "$prefix/.complete"
  echo "Libraries built in $((SECONDS - start)) s" >&2
fi
export SC_MINGW_PREFIX="$prefix"
if $prefix_only; then
  echo "$prefix"
  exit 0
fi

triple=x86_64-w64-mingw32
build="${SC_WINDOWS_BUILD:-$root/build/windows}"
# A build made against another prefix has found its libraries there: anew.
if [ -e "$build" ] && [ "$(cat "$build/.sc-prefix" 2>/dev/null)" != "$prefix" ]; then
  rm -rf "$build"
fi
mkdir -p "$build"
echo "$prefix" >"$build/.sc-prefix"
# As in ./test.sh: ccache sees the paths below the clone as relative ones,
# so that a clone in another folder finds the objects of an earlier one.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
(cd "$root" && cmake --preset windows -B "$build" -DSC_BUILD_TESTS="$tests") >/dev/null
cmake --build "$build" -j"${SC_JOBS:-$(nproc)}"

# The zip: the programs, their manual pages as text, what the zip is, and
# the licences of everything linked into the programs.
version="$(sed -n 's/^project(sprite-converter VERSION \([^ ]*\).*/\1/p' "$root/CMakeLists.txt")"
name="sprite-converter-$version-windows-x64"
stage="$build/zip/$name"
rm -rf "$build/zip"
mkdir -p "$stage/manual" "$stage/licences"
crlf() { sed 's/$/\r/'; }
for program in png2spr spr2png sprite-converter; do
  exe="$build/src/cli/$program.exe"
  [ "$program" = sprite-converter ] && exe="$build/src/window/$program.exe"
  cp "$exe" "$stage/"
  "$triple-strip" "$stage/$program.exe"
  groff -mandoc -Tutf8 -P-cbou "$build/docs/man/$program.1" | crlf >"$stage/manual/$program.txt"
done
sed "s/@VERSION@/$version/g; s/@QT@/$(cat "$prefix/share/licenses/qt/VERSION")/g" \
  "$here/README-windows.txt" | crlf >"$stage/README.txt"
licence() { crlf <"$2" >"$stage/licences/$1"; }
licence libspng.txt "$prefix/share/licenses/libspng.txt"
licence giflib.txt "$prefix/share/licenses/giflib.txt"
licence zlib.txt /usr/share/doc/libz-mingw-w64-dev/copyright
licence nlohmann-json.txt /usr/share/doc/nlohmann-json3-dev/copyright
licence CLI11.txt /usr/share/doc/libcli11-dev/copyright
licence mingw-w64-runtime.txt /usr/share/doc/mingw-w64-common/copyright
licence gcc-runtime.txt /usr/share/doc/gcc-mingw-w64-base/copyright
mkdir -p "$stage/licences/qt"
for f in "$prefix"/share/licenses/qt/*; do crlf <"$f" >"$stage/licences/qt/$(basename "$f")"; done
zip="$build/$name.zip"
rm -f "$zip"
(cd "$build/zip" && zip -qr -9 "$zip" "$name")
echo "$zip"

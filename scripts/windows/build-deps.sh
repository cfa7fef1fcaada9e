#!/usr/bin/env bash
# Builds the libraries the Windows programs link statically, from Debian's
# source packages, into the prefix given as $1: libspng, giflib, GoogleTest
# (with GoogleMock), a static Qt 6 with what the window needs, and the CMake
# files of the header-only nlohmann-json and CLI11. The toolchain file and
# Wine are those of scripts/windows/build.sh. This file's contents are part of
# the prefix's cache key: change an option here and the prefix is built anew.
set -euo pipefail
prefix="$1"
here="$(cd "$(dirname "$0")" && pwd)"
jobs="${SC_JOBS:-$(nproc)}"
toolchain="$here/mingw-w64-x86_64.cmake"
triple=x86_64-w64-mingw32
cc="$triple-gcc-posix"
ar="$triple-ar"

work="$(mktemp -d "${TMPDIR:-/tmp}/sc-mingw-deps.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$prefix"/{include,lib/pkgconfig,lib/cmake,share/licenses}
cd "$work"

# The source packages (a deb-src line is added by build.sh).
apt-get source --download-only libspng giflib qt6-base >/dev/null 2>&1 ||
  apt-get source --download-only libspng giflib qt6-base
# NAME unpacked into ./NAME with Debian's patches (the security fixes among
# them) applied, as Debian builds it.
unpack() {
  dpkg-source --no-check -x "$(ls "$1"_*.dsc | head -1)" "$1" >/dev/null
}
# Qt's source with only Debian's security fixes: its other patches are for
# Debian's own shared build (shared zstd, embedded build paths, its cross
# setup).
unpack_qt() {
  local tarball
  tarball="$(ls qt6-base_*.orig.tar.* | head -1)"
  mkdir qt6-base
  tar -xf "$tarball" -C qt6-base --strip-components=1
  tar -xf qt6-base_*.debian.tar.* -C qt6-base
  local patch
  for patch in $(grep -E '^cve-' qt6-base/debian/patches/series); do
    patch -d qt6-base -p1 --quiet <"qt6-base/debian/patches/$patch"
  done
}

# libspng: one C file, with zlib from Debian's MinGW package.
unpack libspng
"$cc" -O2 -DSPNG_STATIC -c libspng/spng/spng.c -o spng.o
"$ar" rcs "$prefix/lib/libspng.a" spng.o
cp libspng/spng/spng.h "$prefix/include/"
cp libspng/LICENSE "$prefix/share/licenses/libspng.txt"
cat >"$prefix/lib/pkgconfig/spng.pc" <<PC
prefix=$prefix
Name: spng
Description: PNG decoding and encoding library
Version: $(sed -n 's/^#define SPNG_VERSION_MAJOR \([0-9]*\)/\1/p' libspng/spng/spng.h).$(sed -n 's/^#define SPNG_VERSION_MINOR \([0-9]*\)/\1/p' libspng/spng/spng.h).$(sed -n 's/^#define SPNG_VERSION_PATCH \([0-9]*\)/\1/p' libspng/spng/spng.h)
Cflags: -I\${prefix}/include -DSPNG_STATIC
Libs: -L\${prefix}/lib -lspng -lz
PC

# giflib: the library's own files, without its tools (Debian's patches give
# it the colour quantizer's declaration that GIF writing uses).
unpack giflib
for f in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
  "$cc" -O2 -c "giflib/$f.c" -o "gif_$f.o"
done
"$ar" rcs "$prefix/lib/libgif.a" gif_*.o
cp giflib/gif_lib.h "$prefix/include/"
cp giflib/COPYING "$prefix/share/licenses/giflib.txt"

# GoogleTest and GoogleMock, from Debian's own source of the host packages.
cmake -S /usr/src/googletest -B gtest -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DSC_MINGW_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -Dgtest_disable_pthreads=OFF >/dev/null
cmake --build gtest -j"$jobs" >/dev/null
cmake --install gtest >/dev/null

# Header-only libraries: their headers and CMake files as Debian installs them.
cp -r /usr/include/nlohmann /usr/include/CLI "$prefix/include/"
cp -r /usr/share/cmake/nlohmann_json /usr/share/cmake/CLI11 "$prefix/lib/cmake/"
sed -i "s|/usr/include|$prefix/include|g; s|\"/usr\"|\"$prefix\"|g" \
  "$prefix"/lib/cmake/nlohmann_json/*.cmake "$prefix"/lib/cmake/CLI11/*.cmake

# Qt 6, static, with the modules and features the window uses. Debian's
# tarball has no 3rdparty/wintab (so no tablet events); OpenGL is switched off
# as an input, which also keeps the Windows platform plugin from asking for it.
# The window reads its images with the program's own decoders and draws with
# the Windows platform plugin alone: no JPEG or GIF plugin, no Direct2D one
# (and so without the DirectWrite 3 font database, which Qt 6.4 builds only
# with Direct2D but asks for without it).
unpack_qt
cmake -S qt6-base -B qt -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DSC_MINGW_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_SHARED_LIBS=OFF -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF \
  -DQT_BUILD_TESTS=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF \
  -DINPUT_opengl=no -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF \
  -DFEATURE_vulkan=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_zstd=OFF \
  -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF \
  -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF \
  -DZLIB_LIBRARY=/usr/$triple/lib/libz.a >qt-configure.log 2>&1 ||
  { tail -50 qt-configure.log; exit 1; }
cmake --build qt -j"$jobs" >qt-build.log 2>&1 || { tail -50 qt-build.log; exit 1; }
cmake --install qt >/dev/null
mkdir -p "$prefix/share/licenses/qt"
cp qt6-base/LICENSES/*.txt "$prefix/share/licenses/qt/"
cp qt6-base/debian/copyright "$prefix/share/licenses/qt/copyright"
echo "qt6-base $(ls qt6-base_*.dsc | sed 's/qt6-base_\(.*\)\.dsc/\1/')" >"$prefix/share/licenses/qt/VERSION"

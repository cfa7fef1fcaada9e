# Cross-building for 64-bit Windows with Debian's MinGW-w64 (the POSIX thread
# model, for std::thread), libraries from SC_MINGW_PREFIX (scripts/windows/
# build.sh makes it), programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

if(NOT SC_MINGW_PREFIX AND DEFINED ENV{SC_MINGW_PREFIX})
  set(SC_MINGW_PREFIX "$ENV{SC_MINGW_PREFIX}")
endif()
# Passed on to try_compile, which reads the toolchain file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SC_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${SC_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The cross-built Qt takes its tools (moc, rcc, uic) from the host's Qt of the
# same version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# pkg-config looks only into the cross prefix.
set(ENV{PKG_CONFIG_LIBDIR} "${SC_MINGW_PREFIX}/lib/pkgconfig:/usr/${triple}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# ctest and gtest_discover_tests run the programs under Wine.
# (Debian's 64-bit loader itself: its wine script asks for the 32-bit one.)
find_program(SC_WINE NAMES wine64 wine PATHS /usr/lib/wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SC_WINE})

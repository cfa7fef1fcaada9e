#!/usr/bin/env bash
# Installs what is missing, then builds and tests in four builds, each made
# from its preset in CMakePresets.json:
#   test           everything with AddressSanitizer and UndefinedBehaviorSanitizer,
#                  warnings as errors; every test (ctest)
#   release-check  the programs and the benchmarks optimised, warnings as errors (GCC
#                  warns about some code only when it inlines); the benchmarks' smoke run.
#                  The library and command-line tests are compiled optimised by the Windows build
#                  (scripts/windows/test.sh, which CI runs next), not here again
#   tsan           the threaded parts with ThreadSanitizer: the tests labelled threads
#   fuzz           each fuzz target briefly, from a fixed seed (fuzz/run.sh), so the
#                  same commit always gives the same result
# Each build compiles only what its stage runs, and through ccache: sources
# compiled before (by any earlier run, in any clone) cost only their linking.
# The time of each stage is printed at the end.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh --test

jobs=$(nproc)
# ccache takes paths below this folder as relative ones and leaves the build
# folder's own path out of its hash, so that a fresh clone finds the objects
# of an earlier one.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

# shellcheck source=scripts/stages.sh
. scripts/stages.sh

stage "test: configure" cmake --preset test
stage "test: build" cmake --build --preset test -j"$jobs"
stage "test: run" ctest --preset test -j"$jobs"

stage "release-check: configure" cmake --preset release-check
stage "release-check: build" cmake --build --preset release-check -j"$jobs"
stage "release-check: run" ctest --preset release-check

stage "tsan: configure" cmake --preset tsan
stage "tsan: build" cmake --build --preset tsan -j"$jobs"
stage "tsan: run" ctest --preset tsan -j"$jobs"

stage "fuzz" env FUZZ_BUILD_JOBS="$jobs" fuzz/run.sh --runs 50000

echo "== stages" >&2
stage_table ./test.sh

#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and with
# AddressSanitizer + UndefinedBehaviorSanitizer, runs every test, builds the
# optimised programs with warnings as errors, then fuzzes each fuzz target
# briefly.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSC_SANITIZE=ON -DSC_WERROR=ON \
  -DSC_BUILD_BENCH=ON
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure --timeout 900

# The optimised build that ./run.sh makes, with the tests and benchmarks, must
# be free of warnings too: GCC warns about some code only when it inlines.
release=build/release-check
cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSC_WERROR=ON -DSC_BUILD_BENCH=ON
cmake --build "$release" -j"$(nproc)"

# A short run of each fuzz target (clang, libFuzzer): a fixed number of inputs
# from a fixed seed, so the same commit always gives the same result.
fuzz/run.sh --runs 50000

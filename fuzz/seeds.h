// The seeds of the GIF and job targets, shared by fuzz_make_seeds and the
// tests that run the targets on them (tests/robustness).
#pragma once

#include <vector>

#include "bytes.h"

namespace sctest {

// GIF files made with giflib's encoder: still and animated, transparent,
// frames smaller than the screen at their places, each disposal method,
// interlaced.
std::vector<TBytes> SeedGifs();

// The option bytes O0 to O4 of fuzz_job.cpp for a set of jobs (O3, the
// frame list's length, is 0: set where there is one).
extern const std::vector<TBytes> kSeedJobs;

}  // namespace sctest

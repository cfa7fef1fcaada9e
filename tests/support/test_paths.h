// Where the tests find what they read and run: the fixtures, the cases and
// the programs of this build. The paths are compiled into test_paths.cpp
// alone, not into every test, so that the tests' objects are the same
// whatever folder the clone is in, and ccache finds those of another clone.
#pragma once

namespace sctest {

extern const char* const kSourceDir;    // the clone
extern const char* const kFixturesDir;  // tests/fixtures
extern const char* const kPngsuiteDir;  // tests/fixtures/pngsuite
extern const char* const kCasesDir;     // tests/cases
extern const char* const kPng2sprExe;   // the build's png2spr
extern const char* const kSpr2pngExe;   // the build's spr2png

}  // namespace sctest

#define SC_SOURCE_DIR (::sctest::kSourceDir)
#define SC_FIXTURES_DIR (::sctest::kFixturesDir)
#define SC_PNGSUITE_DIR (::sctest::kPngsuiteDir)
#define SC_CASES_DIR (::sctest::kCasesDir)
#define PNG2SPR_EXE (::sctest::kPng2sprExe)
#define SPR2PNG_EXE (::sctest::kSpr2pngExe)

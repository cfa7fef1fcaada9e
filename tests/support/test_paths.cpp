/*
 * Each constant takes its text from a macro the build must define, or this source does not
 * compile.
 */
#include "test_paths.h"

namespace sctest {

const char* const kSourceDir = SC_TEST_SOURCE_DIR;
const char* const kFixturesDir = SC_TEST_FIXTURES_DIR;
const char* const kPngsuiteDir = SC_TEST_PNGSUITE_DIR;
const char* const kCasesDir = SC_TEST_CASES_DIR;
const char* const kPng2sprExe = SC_TEST_PNG2SPR_EXE;
const char* const kSpr2pngExe = SC_TEST_SPR2PNG_EXE;

}  // namespace sctest

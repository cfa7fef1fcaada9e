// Names folded as a file system that ignores case compares them.
#include "text/labels.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CaseFolded, FoldsEachCharacterAsAFolderThatIgnoresCase) {
  const struct {
    std::string Name, Folded;
  } cases[] = {
#ifdef _WIN32
      // As NTFS and FAT compare names: each unit upper-cased by the system.
      {"Ball.PNG", "BALL.PNG"},
      {"K\xC3\x9CGEL.spr", "K\xC3\x9CGEL.SPR"},
      {"\xCE\xA3\xCE\xB1.spr", "\xCE\xA3\xCE\x91.SPR"},  // Σα -> ΣΑ
      {"Stra\xC3\x9F"
       "e",
       "STRA\xC3\x9F"
       "E"},                           // ß stays one letter
      {"BAD\xFF.Png", "BAD\xFF.PNG"},  // not UTF-8: ASCII alone
#else
      {"Ball.PNG", "ball.png"},
      {"K\xC3\x9CGEL.spr", "k\xC3\xBCgel.spr"},          // Ü -> ü
      {"\xCE\xA3\xCE\xB1.spr", "\xCF\x83\xCE\xB1.spr"},  // Σα -> σα
      {"Stra\xC3\x9F"
       "e",
       "stra\xC3\x9F"
       "e"},                           // ß stays one letter
      {"BAD\xFF.Png", "bad\xFF.png"},  // not UTF-8: ASCII alone
#endif
      {"123_.", "123_."},
  };
  for (const auto& c : cases) EXPECT_EQ(sprconv::CaseFolded(c.Name), c.Folded) << c.Name;
}

}  // namespace

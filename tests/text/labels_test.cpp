// Names folded as a file system that ignores case compares them.
#include "text/labels.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CaseFolded, FoldsEachCharacterAsAFolderThatIgnoresCase) {
  const struct {
    std::string Name, Folded;
  } cases[] = {
      {"Ball.PNG", "ball.png"},
      {"K\xC3\x9CGEL.spr", "k\xC3\xBCgel.spr"},          // Ü -> ü
      {"\xCE\xA3\xCE\xB1.spr", "\xCF\x83\xCE\xB1.spr"},  // Σα -> σα
      {"Stra\xC3\x9F"
       "e",
       "stra\xC3\x9F"
       "e"},                           // ß stays one letter
      {"BAD\xFF.Png", "bad\xFF.png"},  // not UTF-8: ASCII alone
      {"123_.", "123_."},
  };
  for (const auto& c : cases) EXPECT_EQ(sprconv::CaseFolded(c.Name), c.Folded) << c.Name;
}

}  // namespace

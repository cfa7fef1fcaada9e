// What both command-line tools share: texts made safe for a terminal.
#include "cli/batch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(BatchTest, TerminalTextEscapesWhatCouldSteerATerminal) {
  const struct {
    std::string Text, Shown;
  } cases[] = {
      {"ball.png", "ball.png"},
      {"k\xC3\xBCgel \xE2\x98\x85.png", "k\xC3\xBCgel \xE2\x98\x85.png"},  // UTF-8 stays
      {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {"e\x1B[2J.png", "e\\033[2J.png"},
      {"bell\x07\x7F", "bell\\007\\177"},
      {std::string("nul\0", 4), "nul\\000"},
      {"csi\xC2\x9B"
       "2J",
       "csi\\302\\2332J"},               // a C1 control in UTF-8
      {"bad\xFF\xC3", "bad\\377\\303"},  // bytes that are no UTF-8
      {"back\\slash", "back\\\\slash"},
  };
  for (const auto& c : cases) EXPECT_EQ(sccli::TerminalText(c.Text), c.Shown) << c.Shown;
  EXPECT_EQ(sccli::ErrorLine("png2spr", "x\n.png", "cannot open x\n.png"),
            "png2spr: x\\n.png: cannot open x\\n.png\n");
}

}  // namespace

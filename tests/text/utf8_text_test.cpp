// UTF-8 text escaped for a person to read, on a terminal or in a window.
#include "text/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Text, EscapedTextEscapesWhatCouldSteerATerminal) {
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
#ifdef _WIN32
      {"back\\slash", "back\\slash"},  // the folder separator, in no name there
#else
      {"back\\slash", "back\\\\slash"},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(sprconv::EscapedText(c.Text), c.Shown) << c.Shown;
}

}  // namespace

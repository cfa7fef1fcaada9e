// The texts of the command-line options.
#include "cli/option_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(OptionTexts, SizesColoursAndQlModes) {
  EXPECT_EQ(sccli::ParseSize("16x24")->Width, 16);
  EXPECT_EQ(sccli::ParseSize("16X24")->Height, 24);
  // Sides must be positive decimal numbers with nothing around them; 65536 is one more than 16
  // bits hold.
  for (const char* bad :
       {"", "16", "x16", "16x", "0x16", "16x0", "65536x1", "-1x2", "1x2x3", "16 x 24", "a x b"})
    EXPECT_FALSE(sccli::ParseSize(bad)) << bad;

  EXPECT_EQ(sccli::ParseColour("FF00FF"), 0xFF00FF);
  EXPECT_EQ(sccli::ParseColour("#ff00ff"), 0xFF00FF);
  EXPECT_EQ(sccli::ParseColour("$123456"), 0x123456);
  EXPECT_EQ(sccli::ParseColour("0x00000A"), 0x0A);
  // Exactly six hex digits count: five and seven fail, and so do "-12345" and "+12345", whose sign
  // makes up the sixth character.
  for (const char* bad : {"", "FF00F", "FF00FFF", "GG0000", "#", "-12345", "+12345"})
    EXPECT_FALSE(sccli::ParseColour(bad)) << bad;

  EXPECT_TRUE(sccli::ParseQlModes("4")->Mode4);
  EXPECT_FALSE(sccli::ParseQlModes("4")->Mode8);
  EXPECT_TRUE(sccli::ParseQlModes("8,4")->Mode4);
  EXPECT_TRUE(sccli::ParseQlModes("4,8")->Mode8);
  // A mode may be named once only, and "48" shows that the comma is needed.
  for (const char* bad : {"", "2", "4,", ",8", "4,4", "4,8,8", "48"})
    EXPECT_FALSE(sccli::ParseQlModes(bad)) << bad;
}

}  // namespace

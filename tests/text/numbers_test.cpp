// Numbers and values as users type them.
#include "text/numbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Leading spaces and one sign are taken, but a tab, a trailing blank or a second sign is refused.
// Decimal must fit 32 bits signed, whereas hex may fill all 32 bits and is read as a bit pattern:
// "$FFFFFFFF" is -1, yet "2147483648" has no value.
TEST(NumbersTest, OriginTextsAsTyped) {
  const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases = {
      {"0", 0},
      {"7", 7},
      {"-2", -2},
      {"+5", 5},
      {"  12", 12},
      {"$10", 16},
      {"$ff", 255},
      {"0x1F", 31},
      {"x10", 16},
      {"X10", 16},
      {"-$10", -16},
      {"007", 7},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"$7FFFFFFF", INT32_MAX},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"abc", std::nullopt},
      {"12 ", std::nullopt},
      {"1 2", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"$G", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"$100000000", std::nullopt},
      {"1.5", std::nullopt},
      {"\t1", std::nullopt},
      {"--1", std::nullopt},
  };
  for (const auto& [text, value] : cases)
    EXPECT_EQ(sprconv::ParseOriginText(text), value) << '"' << text << '"';
}

TEST(NumbersTest, SizesColoursAndQlModes) {
  EXPECT_EQ(sprconv::ParseSize("16x24")->Width, 16);
  EXPECT_EQ(sprconv::ParseSize("16X24")->Height, 24);
  // Both sides must be decimal and from 1 to 65535. "0x16" is not hex here: as a size it would be
  // 0 wide and 16 high.
  for (const char* bad :
       {"", "16", "x16", "16x", "0x16", "16x0", "65536x1", "-1x2", "1x2x3", "16 x 24", "a x b"})
    EXPECT_FALSE(sprconv::ParseSize(bad)) << bad;

  EXPECT_EQ(sprconv::ParseColour("FF00FF"), 0xFF00FF);
  EXPECT_EQ(sprconv::ParseColour("#ff00ff"), 0xFF00FF);
  EXPECT_EQ(sprconv::ParseColour("$123456"), 0x123456);
  EXPECT_EQ(sprconv::ParseColour("0x00000A"), 0x0A);
  // Exactly six hex digits must follow the optional prefix. "-12345" has six characters, but a
  // sign is no digit.
  for (const char* bad : {"", "FF00F", "FF00FFF", "GG0000", "#", "-12345", "+12345"})
    EXPECT_FALSE(sprconv::ParseColour(bad)) << bad;

  EXPECT_TRUE(sprconv::ParseQlModes("4")->Mode4);
  EXPECT_FALSE(sprconv::ParseQlModes("4")->Mode8);
  EXPECT_TRUE(sprconv::ParseQlModes("8,4")->Mode4);
  EXPECT_TRUE(sprconv::ParseQlModes("4,8")->Mode8);
  // The order of the modes is free, but a repeated mode or an empty item at either end spoils the
  // whole text.
  for (const char* bad : {"", "2", "4,", ",8", "4,4", "4,8,8", "48"})
    EXPECT_FALSE(sprconv::ParseQlModes(bad)) << bad;
}

}  // namespace

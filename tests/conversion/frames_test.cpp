// Sheets cut into frames, the QL mode 4 and 8 versions of a sprite, and the
// chains that link them, as whole files.
#include "conversion/frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/convert_error.h"
#include "conversion/ql_sprite.h"
#include "library_sprite.h"
#include "output/binary_sprite.h"
#include "reading/sprite_reader.h"

namespace sprconv {
namespace {

using sctest::BuildMembers;
using sctest::Concat;
using sctest::FileOf;
using sctest::FromHex;
using sctest::Hex;
using sctest::ImageOf;
using sctest::TBytes;

// Lays the members out as one file, in the order given, and returns its bytes. WriteBinaryChain
// supplies the links from each sprite to the next, so the tests can compare a whole chain with a
// hex dump.
TBytes ChainOf(const std::vector<TNamedSprite>& members) {
  std::vector<TChainSprite> chain;
  // Each chain entry keeps a pointer to its member's Layout, so the loop has to go by reference: a
  // copy would be gone at the end of its turn and leave the pointer dangling. For the same reason
  // the members must outlive the write below.
  for (const TNamedSprite& m : members)
    chain.push_back({&m.Sprite.Layout, m.Sprite.Pixels, m.Sprite.Mask, m.Name});
  TMemoryStream stream;
  WriteBinaryChain(stream, chain);
  return stream.Bytes;
}

// Builds a single QL sprite straight from an image, without going through BuildMembers, so that
// one mode can be checked on its own.
TSprite QLVersion(const TPngImage& png, TColourMode mode, const TConvertOptions& options = {}) {
  TImageRows rows(png);
  return BuildQLSprite(rows, InfoOf(png), mode, options, 0, 0);
}

// One pixel each, as four bytes in the order red, green, blue, alpha; Concat strings them into
// rows.
const TBytes kBlack = {0, 0, 0, 255}, kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255},
             kWhite = {255, 255, 255, 255}, kClear = {0, 0, 0, 0};

TEST(QLSprite, Mode4WorkedExample) {
  // Row 0 black, red, green, white; row 1 white, green, red, black.
  const TPngImage png =
      ImageOf(4, 2, Concat({kBlack, kRed, kGreen, kWhite, kWhite, kGreen, kRed, kBlack}));
  // Each row is a green byte, a red byte and two bytes of padding. In row 0 the green bits are set
  // for green and white, 0011 0000 = 30, and the red bits for red and white, 0101 0000 = 50. An
  // offset counts from its own field: the mask's, at byte 16, holds 10 hex, which leads to byte
  // 32, just past the 24 byte header and 8 bytes of pixels.
  EXPECT_EQ(Hex(FileOf(QLVersion(png, cmQL4))),
            "01 00 00 00 00 04 00 02 00 00 00 00 00 00 00 0C 00 00 00 10 00 00 00 00 "
            "30 50 00 00 C0 A0 00 00 F0 F0 00 00 F0 F0 00 00");
}

TEST(QLSprite, Mode8ShowsTheImageAtHalfWidth) {
  // Each of the eight colours twice: a pair of pixels is one mode 8 pixel.
  const TBytes colours[8] = {{0, 0, 0, 255},     {0, 0, 255, 255},    {255, 0, 0, 255},
                             {255, 0, 255, 255}, {0, 255, 0, 255},    {0, 255, 255, 255},
                             {255, 255, 0, 255}, {255, 255, 255, 255}};
  TBytes rgba;
  for (const TBytes& c : colours)
    for (int twice = 0; twice < 2; ++twice) rgba.insert(rgba.end(), c.begin(), c.end());
  // A mode 8 pixel takes two bits in each byte: green and flash in the first, red and blue in the
  // second. Black, blue, red and magenta have no green, so 00, and red and blue bits 00 01 10 11 =
  // 1B. The other four add green to the same colours: 10 10 10 10 = AA, then 1B again.
  EXPECT_EQ(Hex(FileOf(QLVersion(ImageOf(16, 1, rgba), cmQL8))),
            "01 01 00 00 00 10 00 01 00 00 00 00 00 00 00 0C 00 00 00 0C 00 00 00 00 "
            "00 1B AA 1B FF FF FF FF");
  // An odd width: the last pixel stands alone, the width field stays even.
  const TSprite odd = QLVersion(ImageOf(3, 1, Concat({kWhite, kWhite, kClear})), cmQL8);
  EXPECT_EQ(odd.Layout.Width, 4);
  EXPECT_EQ(Hex(odd.Pixels), "80 C0 00 00");  // white: G (no flash), R and B
  // Two mask bits stand for one mode 8 pixel, so C0 makes the white pair opaque and leaves the
  // lone clear pixel out.
  EXPECT_EQ(Hex(odd.Mask), "C0 C0 00 00");
}

TEST(QLSprite, NearestColoursAndTheThreshold) {
  struct TCase {
    const char* Name;
    TBytes Pixel;
    std::uint8_t Threshold;
    const char* Pattern;  // mode 4, the first pixel: green byte, red byte
    const char* Mask;
  };
  // The greys lie on either side of the midpoint between 0 and 255. The last two cases share a
  // pixel of alpha 100 and differ in the threshold: 1 lets it through, 101 does not, and the
  // pixel's colour bits are then zero as well as its mask bits.
  const TCase cases[] = {
      {"dark red is red", {200, 30, 40, 255}, 1, "00 80", "80 80"},
      {"grey 140 is white", {140, 140, 140, 255}, 1, "80 80", "80 80"},
      {"grey 100 is black", {100, 100, 100, 255}, 1, "00 00", "80 80"},
      {"half transparent is opaque at the default", {0, 255, 0, 100}, 1, "80 00", "80 80"},
      {"below the threshold is clear", {0, 255, 0, 100}, 101, "00 00", "00 00"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TConvertOptions o;
    o.AlphaThreshold = c.Threshold;
    const TSprite s = QLVersion(ImageOf(1, 1, c.Pixel), cmQL4, o);
    // The image is one pixel wide, so the first green byte and red byte hold all there is to see;
    // the rest of the row is padding.
    EXPECT_EQ(Hex(TBytes(s.Pixels.begin(), s.Pixels.begin() + 2)), c.Pattern);
    EXPECT_EQ(Hex(TBytes(s.Mask.begin(), s.Mask.begin() + 2)), c.Mask);
  }
}

// A mode 32 sprite followed by its QL versions, one file, and every member
// read back.
TEST(SpriteChain, HighColourSpriteWithBothQLVersions) {
  const TPngImage png = ImageOf(2, 1, Concat({kRed, kGreen}));
  TJobOptions plan;
  // The QL versions are added to the high colour sprite, not put in its place, and come after it
  // in the order mode 4, mode 8.
  plan.Ql4 = plan.Ql8 = true;
  const std::vector<TNamedSprite> members = BuildMembers(png, plan, "ball");
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].Name, "ball");
  EXPECT_EQ(members[1].Name, "ball_ql4");
  EXPECT_EQ(members[2].Name, "ball_ql8");
  const TBytes file = ChainOf(members);
  // The link sits at byte 20 of each header and counts from there. The first sprite's 0A leads to
  // byte 30, past 24 bytes of header, 4 of pixels and 2 of mask; the second's 0C leads 32 bytes on
  // from its own start; the last one's 0 ends the chain.
  EXPECT_EQ(Hex(file),
            // mode 32, alpha mask, next sprite 30 bytes on
            "02 20 00 20 00 02 00 01 00 00 00 00 00 00 00 0C 00 00 00 0C 00 00 00 0A "
            "00 F8 E0 07 FF FF "
            // QL mode 4: red, green
            "01 00 00 00 00 02 00 01 00 00 00 00 00 00 00 0C 00 00 00 0C 00 00 00 0C "
            "40 80 00 00 C0 C0 00 00 "
            // QL mode 8: the pair averaged, (128, 128, 0), is yellow
            "01 01 00 00 00 02 00 01 00 00 00 00 00 00 00 0C 00 00 00 0C 00 00 00 00 "
            "80 80 00 00 C0 C0 00 00");

  const TMemorySource source(file);
  const std::vector<sprconv::TSpriteMember> chain = ReadSpriteChain(source);
  ASSERT_EQ(chain.size(), 3u);
  // Modes 32 and 4 can hold pure red and green, so both give the image back unchanged. Mode 8 has
  // merged the two pixels into one yellow, which reads back at full width as two yellow pixels.
  const TBytes expected[] = {Concat({kRed, kGreen}), Concat({kRed, kGreen}),
                             Concat({{255, 255, 0, 255}, {255, 255, 0, 255}})};
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(Hex(ReadSpriteImage(source, chain[i]).Rgba), Hex(expected[i])) << "sprite " << i;
}

// A 3 x 2 sheet of 2 x 2 frames, one of them fully transparent.
TEST(Frames, EachFrameIsTheSpriteOfTheFrameCutByHand) {
  const std::uint32_t w = 6, h = 4;
  TBytes sheet(w * h * 4, 0);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      // The frame in the middle of the top row stays all zero, alpha included, which is what makes
      // it count as empty.
      const bool empty = x >= 2 && x < 4 && y < 2;  // frame 1
      std::uint8_t* p = sheet.data() + (y * w + x) * 4;
      if (!empty) {
        p[0] = static_cast<std::uint8_t>(x * 40);
        p[1] = static_cast<std::uint8_t>(y * 60);
        p[2] = static_cast<std::uint8_t>(x + y * 7);
        // The sums x + y in a 2 x 2 frame cover three consecutive numbers, so each frame drawn has
        // at least one transparent pixel and at least one opaque one: its mask is never uniform
        // and the frame is never empty.
        p[3] = static_cast<std::uint8_t>((x + y) % 3 == 0 ? 0 : 255);
      }
    }
  const TPngImage png = ImageOf(w, h, sheet);
  // Copies one frame out of the sheet without the library's own cutting: two rows of 8 bytes,
  // which is two pixels of four bytes, starting at the frame's left edge.
  auto cut = [&](std::uint32_t column, std::uint32_t row) {
    TBytes frame;
    for (std::uint32_t y = row * 2; y < row * 2 + 2; ++y) {
      const auto from = sheet.begin() + static_cast<std::ptrdiff_t>((y * w + column * 2) * 4);
      frame.insert(frame.end(), from, from + 8);
    }
    return ImageOf(2, 2, frame);
  };
  for (const bool binaryOptions : {true, false}) {
    TConvertOptions o;
    o.ColourMode = binaryOptions ? cm16 : cm64;
    o.MaskMode = binaryOptions ? mmBitmask : mmAlpha;
    o.OriginX = o.OriginY = kCentreOrigin;  // the centre of the frame
    TJobOptions plan;
    plan.Convert = o;
    plan.Frames = {2, 2, false};
    const std::vector<TNamedSprite> members = BuildMembers(png, plan, "walk");
    ASSERT_EQ(members.size(), 5u);
    // Frames are numbered along the rows, three to a row, and the empty one keeps its number
    // though it is left out. The names therefore jump from walk_0 to walk_2, and the column and
    // row of a place are its remainder and quotient by 3.
    const int places[] = {0, 2, 3, 4, 5};
    for (std::size_t i = 0; i < members.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(places[i]));
      EXPECT_EQ(members[i].Name, "walk_" + std::to_string(places[i]));
      // The same options go to both sides, so a centred origin has to be worked out from the 2 x 2
      // frame, giving 1, and not from the 6 x 4 sheet.
      const TSprite byHand = BuildSprite(cut(places[i] % 3, places[i] / 3), o);
      EXPECT_EQ(Hex(FileOf(members[i].Sprite)), Hex(FileOf(byHand)));
      EXPECT_EQ(members[i].Sprite.Layout.OriginX, 1);
    }
    plan.Frames.KeepEmpty = true;
    EXPECT_EQ(BuildMembers(png, plan, "walk").size(), 6u);
  }
}

TEST(Frames, RefusesAnImageThatIsNoWholeNumberOfFrames) {
  // The height holds exactly one frame of 4, so the width of 6 alone has to cause the refusal.
  const TPngImage png = ImageOf(6, 4, TBytes(6 * 4 * 4, 255));
  TJobOptions plan;
  plan.Frames = {4, 4, false};
  try {
    BuildMembers(png, plan, "x");
    ADD_FAILURE() << "accepted";
  } catch (const TConvertError& e) {
    EXPECT_STREQ(e.what(),
                 "an image of 6 x 4 pixels is not a whole number of frames of 4 x 4 pixels");
  }
}

TEST(Frames, AnimatedChainsCarryIncreasingVersions) {
  struct TCase {
    std::int32_t Frames, Milliseconds;
    bool Ql;
    std::vector<int> Versions;  // empty: refused
  };
  const TCase cases[] = {
      {3, 100, false, {5, 10, 15}},
      {2, 10, false, {1, 2}},  // at least one poll a frame
      {4, 1000, false, {50, 100, 150, 200}},
      {2, 60, true, {3, 3, 3, 6, 6, 6}},  // the QL versions carry their frame's
      {5, 1020, false, {}},               // 5 x 51 = 255 polls: the most a cycle has
      {6, 1000, false, {}},               // 300 polls
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Frames) + " frames of " + std::to_string(c.Milliseconds) + " ms");
    // One opaque pixel for each frame: none is empty, so none is dropped and the versions can be
    // matched to the frames one for one.
    const TPngImage png = ImageOf(static_cast<std::uint32_t>(c.Frames), 1,
                                  TBytes(static_cast<std::size_t>(c.Frames) * 4, 255));
    TJobOptions plan;
    plan.Frames = {1, 1, false};
    plan.Ql4 = plan.Ql8 = c.Ql;
    // A single entry serves all the frames. 100 ms comes to 5 polls, and three such frames get the
    // running totals 5, 10 and 15 as their versions.
    plan.FramePolls = {PollsForMilliseconds(c.Milliseconds)};
    if (c.Frames * plan.FramePolls.front() > 255) {
      EXPECT_THROW(BuildMembers(png, plan, "p"), TConvertError);
      continue;
    }
    std::vector<int> versions;
    for (const TNamedSprite& m : BuildMembers(png, plan, "p"))
      versions.push_back(m.Sprite.Layout.Version);
    // The case of 5 x 51 polls gets here with an empty list, as its total of 255 is still
    // accepted; the last version alone is checked, and it must reach that total.
    if (c.Versions.empty()) {
      EXPECT_EQ(versions.back(), 255);
    } else {
      EXPECT_EQ(versions, c.Versions);
    }
  }
}

}  // namespace
}  // namespace sprconv

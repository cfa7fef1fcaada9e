// One PNG file into one sprite file: layout, origin, names, the written bytes,
// and what a failure leaves on disk.
#include "conversion/convert_file.h"
#include "conversion/job_options.h"
#include "conversion/job_plan.h"
#include "conversion/sprite_builder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "conversion/convert_error.h"
#include "files.h"
#include "library_sprite.h"
#include "png_builder.h"
#include "sprite_files.h"
#include "temp_dir.h"
#include "unprivileged.h"
#include "version.h"

namespace sprconv {
namespace {

namespace fs = std::filesystem;
using sctest::FromHex;
using sctest::Hex;

TPngImage Opaque(std::uint32_t width, std::uint32_t height) {
  return sctest::ImageOf(width, height, std::vector<std::uint8_t>(width * height * 4, 255));
}

TEST(BuildSpriteTest, OriginFromTextsOrCentre) {
  struct TCase {
    std::string X, Y;
    std::int32_t OriginX, OriginY;
  };
  // A 9 x 5 image: its centre is (4, 2).
  const std::vector<TCase> cases = {
      {"abc", "7", 4, 7},  {"", "7", 4, 7},      {"3", "", 3, 2},          {"-2", "0", -2, 0},
      {"$10", "0", 16, 0}, {"12 ", "0", 4, 0},   {"-1", "-1", 4, 2},       {"-1", "6", 4, 6},
      {"5", "-1", 5, 2},   {"-3", "-9", -3, -9}, {"70000", "0", 70000, 0},
  };
  const TPngImage png = Opaque(9, 5);
  for (const TCase& c : cases) {
    TConvertOptions o;
    const TOrigin origin = ParseOriginTexts(c.X, c.Y);
    o.OriginX = origin.X;
    o.OriginY = origin.Y;
    const TSprite s = BuildSprite(png, o);
    EXPECT_EQ(s.Layout.OriginX, c.OriginX) << '"' << c.X << "\" \"" << c.Y << '"';
    EXPECT_EQ(s.Layout.OriginY, c.OriginY) << '"' << c.X << "\" \"" << c.Y << '"';
  }
}

TEST(BuildSpriteTest, ShadowEnlargesTheSpriteButCentresOnTheImage) {
  TConvertOptions o;
  o.OriginX = o.OriginY = kCentreOrigin;
  o.Shadow = true;
  TSprite s = BuildSprite(Opaque(10, 10), o);
  EXPECT_EQ(s.Layout.Width, 14);
  EXPECT_EQ(s.Layout.Height, 13);
  EXPECT_EQ(s.Layout.OriginX, 5);
  EXPECT_EQ(s.Layout.OriginY, 5);
  o.Shadow = false;
  s = BuildSprite(Opaque(5, 3), o);
  EXPECT_EQ(s.Layout.OriginX, 2);
  EXPECT_EQ(s.Layout.OriginY, 1);
}

TEST(BuildSpriteTest, FlagsAndStridesFollowPacking) {
  struct TCase {
    TMaskMode Mask;
    bool Rle;
    std::uint32_t Width;
    std::uint8_t Flags;
  };
  // An opaque image packs well; a 1 x 1 one never does.
  const std::vector<TCase> cases = {
      {mmAlpha, false, 16, 0x20}, {mmBitmask, false, 16, 0x00}, {mmSolid, false, 16, 0x00},
      {mmAlpha, true, 16, 0xE0},  {mmBitmask, true, 16, 0xC0},  {mmSolid, true, 16, 0x40},
      {mmAlpha, true, 1, 0x20},   {mmBitmask, true, 1, 0x00},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("mask " + std::string(TraitsOf(c.Mask).Name) + " rle " + std::to_string(c.Rle) +
                 " width " + std::to_string(c.Width));
    TConvertOptions o;
    o.ColourMode = sprconv::cm32;
    o.MaskMode = c.Mask;
    o.RLE = c.Rle;
    const TSprite s = BuildSprite(Opaque(c.Width, 1), o);
    EXPECT_EQ(s.Layout.Flags, c.Flags);
    EXPECT_EQ(s.Layout.PixelsPacked, (c.Flags & sfPixelsRLE) != 0);
    EXPECT_EQ(s.Layout.MaskPacked, (c.Flags & sfMaskRLE) != 0);
    // The rows stay described when a block is packed: its unpacked size is
    // what the RLE header says.
    const auto stride = static_cast<std::int32_t>(c.Width * 2 + (c.Width % 2) * 2);
    EXPECT_EQ(s.Layout.PixelStride, stride);
    EXPECT_EQ(s.Layout.UnpackedPixelSize, stride);
    EXPECT_EQ(s.Layout.PixelSize,
              s.Layout.PixelsPacked ? static_cast<std::int32_t>(s.Pixels.size()) : stride);
    if (s.Layout.PixelsPacked) {
      EXPECT_EQ(ReadBE32(s.Pixels.data() + 4), std::uint32_t(stride));
    }
    if (s.Layout.MaskPacked) {
      EXPECT_EQ(ReadBE32(s.Mask.data() + 4), std::uint32_t(s.Layout.UnpackedMaskSize));
    }
  }
}

TEST(BuildSpriteTest, RefusesWhatCannotBeBuilt) {
  const TPngImage png = Opaque(2, 2);
  TConvertOptions o;
  o.Shadow = true;
  for (TMaskMode mask : {mmBitmask, mmSolid}) {
    o.MaskMode = mask;
    EXPECT_THROW(BuildSprite(png, o), std::invalid_argument) << "shadow with mask " << int(mask);
  }
  o = TConvertOptions();
  o.ColourMode = cmQL4;  // a QL mode: no sprite is made in it
  EXPECT_THROW(BuildSprite(png, o), std::invalid_argument);
  EXPECT_THROW(BuildSprite(TPngImage(), TConvertOptions()), std::invalid_argument);
}

TEST(LayOutSpriteTest, RefusesSpritesTooLargeForTheFile) {
  struct TCase {
    std::int32_t Width, Height, Mode;
    TMaskMode Mask;
    bool Shadow, Fits;
  };
  const std::vector<TCase> cases = {
      {16384, 32767, 64, mmSolid, false, true},   // 2 GiB less 128 KiB of pixels
      {16384, 32768, 64, mmSolid, false, false},  // exactly 2 GiB
      {65535, 16385, 16, mmAlpha, false, false},  // pixels fit, pixels and mask do not
      {65535, 16383, 16, mmAlpha, false, true},
      {16380, 32767, 64, mmAlpha, true, false},  // the shadow's room tips it over
      {65535, 1, 16, mmSolid, false, true},      // the widest the header holds
      {1, 65535, 16, mmSolid, false, true},
      {65536, 1, 16, mmSolid, false, false},  // wider than the header's word
      {70000, 2, 32, mmAlpha, false, false},
      {1, 65536, 16, mmSolid, false, false},
      {65532, 1, 32, mmAlpha, true, false},  // the shadow makes it 65536 wide
      {65535, 65535, 64, mmSolid, false, false},
      {INT32_MAX, INT32_MAX, 16, mmSolid, false, false},  // 64-bit arithmetic, no overflow
      {INT32_MAX, 1, 64, mmBitmask, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height) + " mode " +
                 std::to_string(c.Mode));
    TConvertOptions o;
    o.ColourMode = *sprconv::HighColourModeOf(c.Mode);
    o.MaskMode = c.Mask;
    o.Shadow = c.Shadow;
    if (c.Fits) {
      const TSpriteLayout l = LayOutSprite(c.Width, c.Height, o);
      EXPECT_GT(l.PixelStride, 0);
      continue;
    }
    try {
      LayOutSprite(c.Width, c.Height, o);
      ADD_FAILURE() << "accepted";
    } catch (const TConvertError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Image too large", 0), 0u) << e.what();
      const bool side =
          c.Width + (c.Shadow ? 4 : 0) > 65535 || c.Height + (c.Shadow ? 3 : 0) > 65535;
      EXPECT_EQ(
          std::string(e.what()).find("holds widths and heights up to 65535") != std::string::npos,
          side)
          << e.what();
    }
  }
}

TEST(NamingTest, OutputPathAndSpriteName) {
  struct TCase {
    std::string Path, SpriteName;
    bool Underscore, Binary;
    std::string Output, Name;
  };
  const std::vector<TCase> cases = {
      {"/art/Ball.PNG", "", false, true, "/art/Ball.spr", "ball"},
      {"/art/Ball.png", "hero", true, false, "/art/Ball_asm", "hero"},
      {"/art/logo.gif", "", false, false, "/art/logo.asm", "logo"},  // an input form too
      {"/art/logo.jpg", "", false, false, "/art/logo.jpg.asm", "logo_jpg"},
      {"/art/ship.png.png", "", false, true, "/art/ship.png.spr", "ship_png"},
      {"/art/SHIP.Png", "", true, true, "/art/SHIP_spr", "ship"},
      {"Kugel.pNg", "", false, true, "Kugel.spr", "kugel"},
      // Lower-cased first, then every character beyond ASCII one "_".
      {"/art/ÄRGER.png", "", false, true, "/art/ÄRGER.spr", "_rger"},
      {"/art/İSTANBUL.png", "", false, true, "/art/İSTANBUL.spr", "i_stanbul"},
      // Not used for a binary file, so not looked at.
      {"/art/Big Ship.png", "Keep AS Typed", false, true, "/art/Big Ship.spr", "Keep AS Typed"},
      {"/art/Big Ship.png", "Keep_AS_Typed9", false, false, "/art/Big Ship.asm", "Keep_AS_Typed9"},
      {"/art/png", "", false, true, "/art/png.spr", "png"},
      // From a file name: ASCII letters, digits and "_" only.
      {"/art/\xFF\xFEX.png", "", false, true, "/art/\xFF\xFEX.spr", "__x"},
      {"/icons/address-book-new.png", "", false, false, "/icons/address-book-new.asm",
       "address_book_new"},
      {"/art/x incbin \"secret.txt\".png", "", false, false, "/art/x incbin \"secret.txt\".asm",
       "x_incbin__secret_txt_"},
      {"/art/a;b\tc\nd$e.png", "", false, false, "/art/a;b\tc\nd$e.asm", "a_b_c_d_e"},
      {"/art/Stra\xC3\x9F"
       "e_\xD9\xA3.png",
       "", false, false,
       "/art/Stra\xC3\x9F"
       "e_\xD9\xA3.asm",
       "stra_e__"},  // ß, and the Arabic-Indic digit three
      {"/art/\xE2\x98\x85\xE2\x80\xAEgnp.png", "", false, false,
       "/art/\xE2\x98\x85\xE2\x80\xAEgnp.asm", "__gnp"},  // a star, a right-to-left override
  };
  for (const TCase& c : cases) {
    TConvertOptions o;
    o.SpriteName = c.SpriteName;
    o.UnderscoreSeparator = c.Underscore;
    o.Binary = c.Binary;
    EXPECT_EQ(OutputPathFor(c.Path, o).string(), c.Output) << c.Path;
    EXPECT_EQ(SpriteNameFor(c.Path, o), c.Name) << c.Path;
  }
}

// A typed name that is no label is refused for assembler output, by naming
// and by ConvertFile before the image is read; nothing is written.
TEST(NamingTest, RefusesTypedNamesThatAreNoLabel) {
  sctest::TTempDir dir;
  const std::filesystem::path png = dir / "ball.png";
  sctest::WriteFile(png, sctest::BuildRgbaPng(1, 1, {1, 2, 3, 255}));
  for (const std::string name : {"x incbin \"secret.txt\"", "a;b", "star\xE2\x98\x85", "a-b",
                                 "k\xC3\xBCgel", "a.b", "$FF"}) {
    SCOPED_TRACE(name);
    TConvertOptions o;
    o.Binary = false;
    o.SpriteName = name;
    try {
      SpriteNameFor(png, o);
      ADD_FAILURE() << "accepted";
    } catch (const TConvertError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(
                    "sprite name \"" + name + "\" is not a valid assembler label: ", 0),
                0u)
          << e.what();
    }
    EXPECT_THROW(ConvertFile(png, o), TConvertError);
    EXPECT_FALSE(std::filesystem::exists(dir / "ball.asm"));
  }
}

// The worked examples of the binary file, written by ConvertFile itself: the
// 2 x 1 sprite, whose blocks stay unpacked whether RLE is chosen or not, and
// the 16 x 1 sprite with both blocks packed.
TEST(ConvertFileTest, WritesTheWorkedBinaryExamples) {
  struct TCase {
    const char* Name = "";
    std::uint32_t Width = 0;
    std::vector<std::uint8_t> Rgba{};
    bool Rle = false;
    std::vector<std::uint8_t> File{};
  };
  const std::vector<TCase> cases = {
      {.Name = "2 x 1, RLE chosen but not paying",
       .Width = 2,
       .Rgba = sctest::kAlphaExampleRgba,
       .Rle = true,
       .File = sctest::kAlphaExample},
      {.Name = "2 x 1 without RLE",
       .Width = 2,
       .Rgba = sctest::kAlphaExampleRgba,
       .Rle = false,
       .File = sctest::kAlphaExample},
      {.Name = "16 x 1 packed",
       .Width = 16,
       .Rgba = sctest::kPackedExampleRgba,
       .Rle = true,
       .File = sctest::kPackedExample},
  };
  sctest::TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path png = dir / "example.png";
    sctest::WriteFile(png, sctest::BuildRgbaPng(c.Width, 1, c.Rgba));
    TConvertOptions o;
    o.RLE = c.Rle;
    const TConvertResult r = ConvertFile(png, o);
    EXPECT_EQ(r.OutputPath, dir / "example.spr");
    const std::vector<std::uint8_t> written = sctest::ReadFile(r.OutputPath);
    EXPECT_EQ(Hex(written), Hex(c.File)) << sctest::DescribeDifference(written, c.File);
    EXPECT_EQ(r.FileSize, c.File.size());
  }
}

TEST(ConvertFileTest, OverwritesAnOlderOutputEvenWhenShorter) {
  sctest::TTempDir dir;
  sctest::WriteFile(dir / "a.png", sctest::BuildRgbaPng(1, 1, {1, 2, 3, 255}));
  sctest::WriteFile(dir / "a.spr", std::vector<std::uint8_t>(1000, 0x55));
  ConvertFile(dir / "a.png", TConvertOptions());
  EXPECT_EQ(sctest::ReadFile(dir / "a.spr").size(), 24u + 4u + 1u);
}

bool HasStrayFiles(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.front() == '.') return true;  // a temporary file left behind
  }
  return false;
}

TEST(ConvertFileTest, AFailureLeavesTheOlderOutputAsItWas) {
  sctest::TTempDir dir;
  const std::vector<std::uint8_t> older = {1, 2, 3, 4, 5};
  const std::vector<std::uint8_t> good =
      sctest::BuildRgbaPng(2, 2, std::vector<std::uint8_t>(16, 200));
  std::vector<std::uint8_t> broken = good;
  broken[broken.size() - 5] ^= 0xFF;  // the IEND checksum

  struct TCase {
    const char* Name;
    std::function<fs::path()> Prepare;  // returns the PNG to convert
    bool NeedsNonRoot;
  };
  const std::vector<TCase> cases = {
      {"broken PNG",
       [&] {
         sctest::WriteFile(dir / "x.png", broken);
         sctest::WriteFile(dir / "x.spr", older);
         return dir / "x.png";
       },
       false},
      {"missing PNG",
       [&] {
         sctest::WriteFile(dir / "m.spr", older);
         return dir / "m.png";
       },
       false},
      {"image wider than the header holds",
       [&] {
         sctest::WriteFile(dir / "w.png",
                           sctest::BuildRgbaPng(70000, 1, std::vector<std::uint8_t>(280000, 9)));
         sctest::WriteFile(dir / "w.spr", older);
         return dir / "w.png";
       },
       false},
      {"read-only older output",
       [&] {
         sctest::WriteFile(dir / "r.png", good);
         sctest::WriteFile(dir / "r.spr", older);
         chmod((dir / "r.spr").c_str(), 0444);
         return dir / "r.png";
       },
       false},
      {"output is a folder",
       [&] {
         sctest::WriteFile(dir / "d.png", good);
         fs::create_directory(dir / "d.spr");
         return dir / "d.png";
       },
       false},
      {"read-only folder",
       [&] {
         fs::create_directory(dir / "ro");
         sctest::WriteFile(dir / "ro" / "f.png", good);
         sctest::WriteFile(dir / "ro" / "f.spr", older);
         chmod((dir / "ro").c_str(), 0555);
         return dir / "ro" / "f.png";
       },
       true},
  };
  // What must hold after the failed conversion of png; empty when it does.
  auto verdict = [](const fs::path& png, const std::vector<std::uint8_t>& olderBytes) {
    const fs::path spr = OutputPathFor(png, TConvertOptions());
    try {
      ConvertFile(png, TConvertOptions());
      return std::string("the conversion succeeded");
    } catch (const std::exception&) {
    }
    // Every case has an older output or a folder in the output's place.
    if (fs::is_regular_file(spr) && sctest::ReadFile(spr) != olderBytes)
      return "the older output changed: " + spr.string();
    if (!fs::is_regular_file(spr) && !fs::is_directory(spr))
      return "the older output is gone: " + spr.string();
    if (HasStrayFiles(png.parent_path())) return std::string("a temporary file was left");
    return std::string();
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path png = c.Prepare();
    // Root may write into a read-only folder: that case runs as nobody.
    const std::string failure =
        c.NeedsNonRoot ? sctest::AsUnprivileged(dir.Path(), [&] { return verdict(png, older); })
                       : verdict(png, older);
    EXPECT_EQ(failure, "");
  }
}

// The worked examples from their images: the red, green and blue of a PNG
// are the red, green and blue SMSQ/E reads.
TEST(ConvertFileTest, WorkedExamplesFromTheirImages) {
  sctest::TTempDir dir;
  // Row 0: red, green, blue, white, transparent; row 1: transparent, three
  // white, transparent.
  const std::vector<std::uint8_t> gem = FromHex(
      "FF 00 00 FF 00 FF 00 FF 00 00 FF FF FF FF FF FF 12 34 56 00 "
      "00 00 00 00 FF FF FF FF FF FF FF FF FF FF FF FF 00 00 00 00");
  sctest::WriteFile(dir / "gem.png", sctest::BuildRgbaPng(5, 2, gem));
  TConvertOptions o;
  o.ColourMode = sprconv::cm16;
  o.MaskMode = mmBitmask;
  o.Binary = false;
  o.OriginX = 2;
  o.OriginY = 1;
  o.RLE = false;
  ConvertFile(dir / "gem.png", o);
  const std::vector<std::uint8_t> bytes = sctest::ReadFile(dir / "gem.asm");
  // The comment first: what made it, from what (the input's file name:
  // where it lay is no part of the source), with which options.
  const std::string head = std::string("* SMSQ/E sprites made by sprite-converter ") + kVersion +
                           "\n* from gem.png" +
                           "\n* options --mode 16 --mask bitmask --origin-x 2 --origin-y 1 "
                           "--no-rle --format asm\n";
  const std::string all(bytes.begin(), bytes.end());
  ASSERT_TRUE(all.starts_with(head)) << all;
  const std::string text = all.substr(head.size());
  EXPECT_EQ(text,
            "sp_gem\n\tdc.w\t$0210,$0000\n\tdc.w\t5,2,2,1\n\tdc.l\ts8p_gem-*\n"
            "\tdc.l\ts8m_gem-*\n\tdc.l\t0\ns8p_gem\n\tdc.b\t$49,$92,$25,$FF,$00,$00,$00,$00\n"
            "\tdc.b\t$00,$FF,$FF,$FF,$00,$00,$00,$00\n\n\nx\tequ\t-1\n\ns8m_gem\n"
            "\tdc.b\tx,x,x,x,0,0,0,0\n\tdc.b\t0,x,x,x,0,0,0,0\n\n");
  EXPECT_EQ(text.size(), 228u);

  // A red sample of 128 with gAMA 100000 is 186 ($BA) to the encoders.
  TPngImage png;
  png.LoadFromMemory(
      sctest::BuildPng({.Width = 1, .ColorType = 2, .Samples = {128, 0, 0}, .Gamma = 100000}));
  TConvertOptions m64;
  m64.ColourMode = sprconv::cm64;
  m64.MaskMode = mmSolid;
  EXPECT_EQ(Hex(BuildSprite(png, m64).Pixels), "BA 00 00 00");
}

TEST(ConvertFileTest, ReplacedFileKeepsItsPermissions) {
  sctest::TTempDir dir;
  sctest::WriteFile(dir / "a.png", sctest::BuildRgbaPng(1, 1, {1, 2, 3, 255}));
  sctest::WriteFile(dir / "a.spr", {9});
  chmod((dir / "a.spr").c_str(), 0640);
  ConvertFile(dir / "a.png", TConvertOptions());
  struct stat st {};
  ASSERT_EQ(stat((dir / "a.spr").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace sprconv

// The formats the library reads, as the window's file filter and a folder's
// listing offer them: each one offered is one the job converts, and a name
// is told by its ending in any letter case.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "ase_writer.h"
#include "conversion/input_images.h"
#include "conversion/job.h"
#include "files.h"
#include "gif_builder.h"
#include "output/stream.h"
#include "png_builder.h"
#include "temp_dir.h"

namespace {

// A small image of each format, 2 x 1 pixels, for the job to convert: one
// for each format the table may read.
const std::map<std::string, std::function<sctest::TBytes()>>& Samples() {
  static const std::map<std::string, std::function<sctest::TBytes()>> samples = {
      {"PNG", [] { return sctest::BuildRgbaPng(2, 1, sctest::TBytes(8, 0xFF)); }},
      {"GIF",
       [] {
         return sctest::BuildGif(
             {.Width = 2,
              .Height = 1,
              .Palette = {0, 0, 0, 255, 255, 255},
              .Frames = {{.Left = 0, .Top = 0, .Width = 2, .Height = 1, .Indices = {0, 1}}}});
       }},
      {"Aseprite",
       [] {
         sctest::TAseRecipe r;
         r.Width = 2;
         r.Layers = {sctest::TAseLayerRecipe{}};
         sctest::TAseCelRecipe cel;
         cel.Width = 2;
         cel.Height = 1;
         cel.Pixels = sctest::TBytes(8, 0xFF);
         r.Frames = {{.Duration = 100, .Cels = {cel}}};
         return sctest::BuildAse(r);
       }},
  };
  return samples;
}

TEST(InputFormats, EveryFormatOfferedConverts) {
  ASSERT_FALSE(sprconv::ReadFormats().empty());
  EXPECT_EQ(sprconv::ReadFormats().front()->Name, "PNG");
  sctest::TTempDir dir;
  std::size_t endings = 0;
  for (const sprconv::TInputFormat* format : sprconv::ReadFormats()) {
    const std::string name(format->Name);
    SCOPED_TRACE(name);
    ASSERT_NE(format->Open, nullptr);
    ASSERT_FALSE(format->Endings.empty());
    const auto sample = Samples().find(name);
    ASSERT_NE(sample, Samples().end()) << "no sample of this format in the test";
    for (const std::string_view ending : format->Endings) {
      ++endings;
      const std::filesystem::path file = dir / ("sample" + std::string(ending));
      sctest::WriteFile(file, sample->second());
      EXPECT_EQ(sprconv::ReadFormatOfName(file), format);
      EXPECT_EQ(&sprconv::FormatOfFile(file), format);
      sprconv::TMemoryStream stream;
      sprconv::TJobContext context;
      context.Stream = &stream;
      const sprconv::TJobReport report = sprconv::RunJob(file, {}, context);
      EXPECT_EQ(report.Outputs.size(), 1u);
      EXPECT_GT(stream.Bytes.size(), 24u);
    }
  }
  // A folder stands for the files of every ending offered.
  EXPECT_EQ(sprconv::ReadEndings().size(), endings);
}

TEST(InputFormats, FormatOfAName) {
  const struct {
    const char* Name;
    const char* Format;  // null: none
  } cases[] = {
      {"ball.png", "PNG"},   {"art/BALL.PNG", "PNG"},   {"walk.Gif", "GIF"},
      {".png", nullptr},     {"ball.png.txt", nullptr}, {"ballpng", nullptr},
      {"png/ball", nullptr}, {"ball.spr", nullptr},     {"photo.jpg", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const sprconv::TInputFormat* format = sprconv::ReadFormatOfName(c.Name);
    if (c.Format == nullptr) {
      EXPECT_EQ(format, nullptr);
    } else {
      ASSERT_NE(format, nullptr);
      EXPECT_EQ(format->Name, c.Format);
    }
  }
}

}  // namespace

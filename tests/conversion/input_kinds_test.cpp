// The kinds of image the library reads: each one offered is one the job
// converts, and a name is told by its ending in any letter case.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "conversion/input_kinds.h"
#include "conversion/job.h"
#include "files.h"
#include "gif_builder.h"
#include "output/stream.h"
#include "png_builder.h"
#include "temp_dir.h"

namespace {

// A small image of each kind, 2 x 1 pixels, for the job to convert.
const std::map<std::string, std::function<sctest::TBytes()>>& Samples() {
  // Built on the first call and shared by later ones. The test compares an iterator from one call
  // with end() from another, which is valid because both refer to this same map.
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
  };
  return samples;
}

TEST(InputKinds, EveryKindOfferedConverts) {
  // Without this an empty table would pass, as the loop below would have nothing to check.
  ASSERT_FALSE(sprconv::InputKinds().empty());
  sctest::TTempDir dir;
  for (const sprconv::TInputKind& kind : sprconv::InputKinds()) {
    const std::string name(kind.Name);
    SCOPED_TRACE(name);
    ASSERT_FALSE(kind.Endings.empty());
    const auto sample = Samples().find(name);
    // A kind added to the table without a sample here stops the test, and the iterator is not used
    // below unless it was found.
    ASSERT_NE(sample, Samples().end()) << "no sample of this kind in the test";
    for (const std::string_view ending : kind.Endings) {
      const std::filesystem::path file = dir / ("sample" + std::string(ending));
      sctest::WriteFile(file, sample->second());
      // Compares addresses, so the lookup must return the table's own entry and not an equal copy;
      // the loop variable has to stay a reference for this to hold.
      EXPECT_EQ(sprconv::InputKindOf(file), &kind);
      sprconv::TMemoryStream stream;
      sprconv::TJobContext context;
      context.Stream = &stream;
      const sprconv::TJobReport report = sprconv::RunJob(file.string(), {}, context);
      EXPECT_TRUE(report.Complete());
      // A sprite's header alone takes 24 bytes, so a longer output shows that image data followed
      // it.
      EXPECT_GT(stream.Bytes.size(), 24u);
    }
  }
}

TEST(InputKinds, KindOfAName) {
  // The ending is what follows the last dot of the file name itself: a folder called png does not
  // count, nor does .png with no name before it, nor an ending with another one after it.
  const struct {
    const char* Name;
    const char* Kind;  // null: none
  } cases[] = {
      {"ball.png", "PNG"},   {"art/BALL.PNG", "PNG"},   {"walk.Gif", "GIF"},
      {".png", nullptr},     {"ball.png.txt", nullptr}, {"ballpng", nullptr},
      {"png/ball", nullptr}, {"ball.spr", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const sprconv::TInputKind* kind = sprconv::InputKindOf(c.Name);
    if (c.Kind == nullptr) {
      EXPECT_EQ(kind, nullptr);
    } else {
      // Stops here on null, since the next line reads through the pointer.
      ASSERT_NE(kind, nullptr);
      EXPECT_EQ(kind->Name, c.Kind);
    }
  }
}

}  // namespace

// The plan of an input's outputs, decided before anything is read: every
// file it writes, and the one rule that reads frame files' names back; and
// what a file's first bytes say it holds.
#include "conversion/job_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "conversion/input_images.h"

namespace {

namespace fs = std::filesystem;

// Gets the format entry by recognising the six signature bytes, so the plan case that passes it
// holds the same pointer a real GIF would give.
const sprconv::TInputFormat* Gif() {
  static const std::uint8_t start[] = {'G', 'I', 'F', '8', '9', 'a'};
  return sprconv::FormatOfBytes(start);
}

// Set runs on freshly made options, so a row states just what differs from the defaults. Frames
// tells whether the plan is one file per frame, not whether a frame size is set: the chained row
// sets one and still expects a single file.
struct TPlanCase {
  std::string Name;
  std::string Input;
  std::function<void(sprconv::TJobOptions&)> Set;
  std::string File;    // what it writes: its file, or its frame 3's
  std::string Sprite;  // its sprites' name
  bool Frames = false;
  const sprconv::TInputFormat* Format = nullptr;
  std::string Subfolder{};
};

TEST(JobPlanTest, EveryOutputIsNamedBeforeTheInputIsRead) {
  // PlanJob takes the path as text and none of these files is created, so a row must hold without
  // any image behind it.
  const auto none = [](sprconv::TJobOptions&) {};
  const auto frames = [](sprconv::TJobOptions& o) { o.Frames.Width = o.Frames.Height = 2; };
  const std::vector<TPlanCase> cases = {
      {"beside its input", "art/ball.png", none, "art/ball.spr", "ball"},
      {"any case of the ending, and _spr", "Ball.PNG",
       [](sprconv::TJobOptions& o) { o.Convert.UnderscoreSeparator = true; }, "Ball_spr", "ball"},
      {"a GIF into assembler source", "x/logo.gif",
       [](sprconv::TJobOptions& o) { o.Convert.Binary = false; }, "x/logo.asm", "logo"},
      {"only the last ending goes", "a.b.png", none, "a.b.spr", "a_b"},
      {"a name without an ending", "noext", none, "noext.spr", "noext"},
      {"an ending alone is the name", ".png", none, ".png.spr", "_png"},
      {"a name that is no label", "my file.png", none, "my file.spr", "my_file"},
      {"a typed name", "ball.png", [](sprconv::TJobOptions& o) { o.Convert.SpriteName = "hero"; },
       "ball.spr", "hero"},
      {"into the output folder", "art/ball.png",
       [](sprconv::TJobOptions& o) { o.OutputDir = "out"; }, "out/ball.spr", "ball"},
      {"its folder mirrored there", "art/a/b/ball.png",
       [](sprconv::TJobOptions& o) { o.OutputDir = "out/"; }, "out/a/b/ball.spr", "ball", false,
       nullptr, "a/b"},
      {"a file a frame", "art/walk.png", frames, "art/walk_3.spr", "walk", true},
      {"a file a frame, joined with _", "walk.png",
       [&](sprconv::TJobOptions& o) {
         // This lambda and the two like it reach the shared one by reference; that holds because
         // the rows are used up inside this test, while it is still alive.
         frames(o);
         o.Convert.UnderscoreSeparator = true;
       },
       "walk_3_spr", "walk", true},
      {"chained frames: one file", "walk.png",
       [&](sprconv::TJobOptions& o) {
         frames(o);
         o.Chain = true;
       },
       "walk.spr", "walk"},
      {"frames in assembler source: one file", "walk.png",
       [&](sprconv::TJobOptions& o) {
         // Chain stays false here, so it is the assembler output alone that turns files per frame
         // into one file.
         frames(o);
         o.Convert.Binary = false;
       },
       "walk.asm", "walk"},
      {"a GIF's frames are an animation: one file", "walk.png", frames, "walk.spr", "walk", false,
       Gif()},
  };
  for (const TPlanCase& c : cases) {
    SCOPED_TRACE(c.Name);
    sprconv::TJobOptions options;
    c.Set(options);
    const sprconv::TJobPlan plan = sprconv::PlanJob(c.Input, options, c.Format, c.Subfolder);
    ASSERT_EQ(plan.Inputs, std::vector<fs::path>{c.Input});
    // Whole and Members are opposites in these rows: either one file is named by File, or a file
    // per frame by MemberFile. Asking for member "3" turns art/walk.png into art/walk_3.spr.
    EXPECT_EQ(plan.Outputs.Whole, !c.Frames);
    EXPECT_EQ(plan.Outputs.Members, c.Frames);
    EXPECT_EQ(c.Frames ? plan.Outputs.MemberFile("3") : plan.Outputs.File(), fs::path(c.File));
    EXPECT_EQ(plan.SpriteName, c.Sprite);
  }
}

TEST(JobPlanTest, AJoinedFileAndStandardInput) {
  sprconv::TJobOptions options;
  options.Join = "hero";
  // The inputs lie in different folders. The joined file goes beside the first of them, which
  // gives art/hero.spr, and its sprite name comes from Join, not from an input.
  const sprconv::TJobPlan beside = sprconv::PlanJoin({"art/a.png", "b.gif"}, options);
  EXPECT_EQ(beside.Outputs.File(), fs::path("art/hero.spr"));
  EXPECT_EQ(beside.SpriteName, "hero");
  EXPECT_EQ(beside.Inputs.size(), 2u);
  // With an output folder set, the first input's folder no longer counts: art/a.png now leads to
  // out/hero.asm.
  options.OutputDir = "out";
  options.Convert.Binary = false;
  EXPECT_EQ(sprconv::PlanJoin({"art/a.png"}, options).Outputs.File(), fs::path("out/hero.asm"));

  // Resetting drops Join, OutputDir and the assembler format, so the plan for standard input
  // starts from defaults plus the typed name.
  options = {};
  options.Convert.SpriteName = "ship";
  const sprconv::TJobPlan pipe = sprconv::PlanStandardInput(options);
  EXPECT_TRUE(pipe.StandardInput);
  EXPECT_TRUE(pipe.Outputs.Empty());
  EXPECT_EQ(pipe.SpriteName, "ship");
}

// The one rule that reads a frame file's name back: the plan's base, "_",
// the frame's place in decimal without a leading zero, the ending.
TEST(JobPlanTest, FrameFilesAreReadBackByTheRuleThatNamesThem) {
  // The frame size makes this a plan with member files; chained or whole-file plans have no frame
  // names to read back.
  sprconv::TJobOptions options;
  options.Frames.Width = options.Frames.Height = 1;
  const sprconv::TOutputPlan plan = sprconv::PlanJob("art/walk.png", options).Outputs;
  // The number may be as large as 2147483647, while eleven digits are refused. A leading zero is
  // refused too: walk_012.spr would otherwise read as frame 12, whose file is walk_12.spr, and the
  // way back would give another name.
  for (const auto& [name, member] : std::vector<std::pair<std::string, std::optional<std::string>>>{
           {"walk_0.spr", "0"},
           {"walk_12.spr", "12"},
           {"walk_2147483647.spr", "2147483647"},
           {"walk_012.spr", std::nullopt},
           {"walk_.spr", std::nullopt},
           {"walk_1x.spr", std::nullopt},
           {"walk_12345678901.spr", std::nullopt},
           {"walkx_1.spr", std::nullopt},
           {"walk_1.asm", std::nullopt},
           {"walk_1_spr", std::nullopt},
           {"walk.spr", std::nullopt}}) {
    EXPECT_EQ(plan.MemberNameOf(name), member) << name;
    // For an accepted name the trip is made both ways: the member read from it must produce the
    // very same file name.
    if (member) {
      EXPECT_EQ(plan.MemberFileName(*member), fs::path(name));
    }
  }
}

// A file's first bytes say what it holds; the name does not.
TEST(InputFormatTest, FirstBytesTellTheFormat) {
  // Unrecognised bytes come back as a null pointer, which is turned into "none" here before Name
  // is read.
  const auto formatOf = [](std::initializer_list<std::uint8_t> bytes) -> std::string {
    const std::vector<std::uint8_t> start(bytes);
    const sprconv::TInputFormat* format = sprconv::FormatOfBytes(start);
    return format == nullptr ? "none" : std::string(format->Name);
  };
  EXPECT_EQ(formatOf({0x89, 'P', 'N', 'G', 13, 10, 26, 10}), "PNG");
  EXPECT_EQ(formatOf({'G', 'I', 'F', '8', '7', 'a'}), "GIF");
  EXPECT_EQ(formatOf({'G', 'I', 'F', '8', '9', 'a'}), "GIF");
  EXPECT_EQ(formatOf({'G', 'I', 'F', '8', '8', 'a'}), "none");
  EXPECT_EQ(formatOf({0xFF, 0xD8, 0xFF, 0xDB}), "JPEG");
  // The two letters "BM" are not enough. This row has zeros in bytes 6 to 9, where the next row,
  // plain text starting with "BMW", has characters and is refused.
  EXPECT_EQ(formatOf({'B', 'M', 1, 2, 3, 4, 0, 0, 0, 0, 54}), "BMP");
  EXPECT_EQ(formatOf({'B', 'M', 'W', ' ', 'i', 's', ' ', 'a', ' ', 'c'}), "none");
  // RIFF is a container shared by several formats, so bytes 8 to 11 have to tell WebP from WAVE.
  EXPECT_EQ(formatOf({'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'E', 'B', 'P'}), "WebP");
  EXPECT_EQ(formatOf({'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E'}), "none");
  EXPECT_EQ(formatOf({'q', 'o', 'i', 'f'}), "QOI");
  // The Aseprite mark sits at bytes 4 and 5; the four before it hold the file's size and may be
  // anything.
  EXPECT_EQ(formatOf({1, 2, 3, 4, 0xE0, 0xA5}), "Aseprite");
  EXPECT_EQ(formatOf({0x89, 'P', 'N'}), "none");
  EXPECT_EQ(formatOf({}), "none");
  // Being recognised is not being read: JPEG, BMP, WebP and QOI have names above but are absent
  // from this list.
  EXPECT_EQ(sprconv::FormatsRead(), "PNG, GIF and Aseprite");
  // An Aseprite file's header counts its frames: one is a still image, as a
  // PNG, more an animation timed by their durations, as a GIF.
  const auto timed = [](std::initializer_list<std::uint8_t> bytes) {
    // The result is used without a null check, so the rows below must start with bytes of a known
    // format.
    const std::vector<std::uint8_t> start(bytes);
    return sprconv::FormatOfBytes(start)->OwnTiming;
  };
  // Bytes 6 and 7 hold the frame count, low byte first. The pairs 1,0 and 2,0 give 1 and 2, and
  // 0,1 gives 256, which a reading of the low byte alone would take for 0. A start too short to
  // hold the count is treated as untimed.
  EXPECT_FALSE(timed({1, 2, 3, 4, 0xE0, 0xA5, 1, 0, 16, 0}));
  EXPECT_TRUE(timed({1, 2, 3, 4, 0xE0, 0xA5, 2, 0, 16, 0}));
  EXPECT_TRUE(timed({1, 2, 3, 4, 0xE0, 0xA5, 0, 1, 16, 0}));
  EXPECT_FALSE(timed({1, 2, 3, 4, 0xE0, 0xA5}));
  EXPECT_TRUE(timed({'G', 'I', 'F', '8', '9', 'a'}));
  const auto endings = sprconv::ReadEndings();
  EXPECT_EQ(std::vector<std::string_view>(endings.begin(), endings.end()),
            (std::vector<std::string_view>{".png", ".gif", ".aseprite", ".ase"}));
}

}  // namespace

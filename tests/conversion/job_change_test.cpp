// An animation is read twice: once to count and time its frames before any
// is built, once to build them. An input that changes in between, or while
// the second pass reads it, in any way (fewer frames, other delays and
// colours in a file of the same size) is refused; whatever the job writes
// is one version of the input whole, never a mix of the two.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ase_writer.h"
#include "conversion/convert_error.h"
#include "conversion/job.h"
#include "files.h"
#include "gif_builder.h"
#include "png_builder.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using sctest::TBytes;

// Frames of a 2 x 1 screen, each of the two colours, with the delays given.
TBytes Gif(const TBytes& palette, const std::vector<std::int32_t>& delays) {
  sctest::TGifRecipe gif{.Width = 2, .Height = 1, .Palette = palette};
  for (std::size_t k = 0; k < delays.size(); ++k)
    gif.Frames.push_back({.Width = 2,
                          .Indices = {static_cast<std::uint8_t>(k % 2), 1},
                          .Delay = delays[k],
                          .Disposal = 1});
  return sctest::BuildGif(gif);
}

// The same as an Aseprite file of one layer (its cels stored, not packed:
// as many bytes whatever their colours).
TBytes Ase(const TBytes& palette, const std::vector<std::int32_t>& delays) {
  sctest::TAseRecipe ase{.Width = 2, .Height = 1, .Layers = {{}}, .StoredDeflate = true};
  for (std::size_t k = 0; k < delays.size(); ++k) {
    const std::size_t c = (k % 2) * 3;
    ase.Frames.push_back({.Duration = static_cast<std::uint16_t>(delays[k] * 10),
                          .Cels = {{.Width = 2,
                                    .Height = 1,
                                    .Pixels = {palette[c], palette[c + 1], palette[c + 2], 255,
                                               palette[3], palette[4], palette[5], 255}}}});
  }
  return sctest::BuildAse(ase);
}

const TBytes kRedGreen = {255, 0, 0, 0, 255, 0}, kBlueWhite = {0, 0, 255, 255, 255, 255};

// An input of either format, alone or joined after a PNG.
struct TChange {
  bool Aseprite = false;
  bool Joined = false;
};

// What a run left: the output's bytes, or the refusal.
struct TOutcome {
  bool Written = false;
  TBytes Bytes;
  std::string Error;
};

struct TChangingInput : ::testing::TestWithParam<TChange> {
  TBytes Input(const TBytes& palette, const std::vector<std::int32_t>& delays) const {
    return GetParam().Aseprite ? Ase(palette, delays) : Gif(palette, delays);
  }
  // The input as it is at first, and as it becomes.
  TBytes First = Input(kRedGreen, {10, 20, 30});
  bool Joined() const { return GetParam().Joined; }
  std::string Name() const { return GetParam().Aseprite ? "anim.aseprite" : "anim.gif"; }

  TOutcome Run(const TBytes& input, const TBytes& replacement, int changeAt) {
    sctest::TTempDir dir;
    const fs::path gif = dir / Name(), dot = dir / "dot.png";
    sctest::WriteFile(gif, input);
    sctest::WriteFile(dot, sctest::BuildRgbaPng(2, 1, TBytes(8, 0x80)));
    sprconv::TJobOptions options;
    sprconv::TJobContext context;
    int checks = 0;
    // Asked between the steps of both passes: the file is written again at
    // one of them.
    context.Stopped = [&] {
      if (++checks == changeAt) sctest::WriteFile(gif, replacement);
      return false;
    };
    TOutcome outcome;
    try {
      if (Joined()) {
        options.Join = "x";
        sprconv::RunJoinJob({dot, gif}, options, context);
      } else {
        sprconv::RunJob(gif, options, context);
      }
    } catch (const sprconv::TConvertError& e) {
      outcome.Error = e.what();
    }
    const fs::path output = dir / (Joined() ? "x.spr" : "anim.spr");
    outcome.Written = fs::exists(output);
    if (outcome.Written) outcome.Bytes = sctest::ReadFile(output);
    return outcome;
  }

  // Every point of change in turn: each run writes one version of the
  // input whole or is refused, and some are refused.
  void Check(const TBytes& replacement) {
    const TOutcome before = Run(First, First, 0), after = Run(replacement, replacement, 0);
    ASSERT_TRUE(before.Written && after.Written) << before.Error << after.Error;
    ASSERT_NE(before.Bytes, after.Bytes);
    int refused = 0;
    for (int at = 1; at <= 16; ++at) {
      SCOPED_TRACE("changed at check " + std::to_string(at));
      const TOutcome run = Run(First, replacement, at);
      if (!run.Written) {
        EXPECT_NE(run.Error.find("the input changed while it was read"), std::string::npos)
            << run.Error;
        ++refused;
        continue;
      }
      EXPECT_TRUE(run.Bytes == before.Bytes || run.Bytes == after.Bytes)
          << run.Bytes.size() << " bytes: neither version of the input";
    }
    EXPECT_GT(refused, 0);
  }
};

TEST_P(TChangingInput, LosingAFrame) {
  Check(Input(kRedGreen, {10, 20}));
}

// Of the same size: only the delays and the colours differ.
TEST_P(TChangingInput, OtherDelaysAndColoursInAsManyBytes) {
  const TBytes replacement = Input(kBlueWhite, {30, 20, 10});
  ASSERT_EQ(replacement.size(), First.size());
  Check(replacement);
}

INSTANTIATE_TEST_SUITE_P(FormatsAloneAndJoined, TChangingInput,
                         ::testing::Values(TChange{false, false}, TChange{false, true},
                                           TChange{true, false}, TChange{true, true}),
                         [](const ::testing::TestParamInfo<TChange>& param) {
                           return std::string(param.param.Aseprite ? "Aseprite" : "Gif") +
                                  (param.param.Joined ? "Joined" : "Alone");
                         });

}  // namespace

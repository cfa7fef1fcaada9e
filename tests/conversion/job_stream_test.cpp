// A job whose output goes to a stream (png2spr's standard output): the
// stream gets the whole output or nothing.
#include <gtest/gtest.h>

#include <atomic>

#include "conversion/job.h"
#include "files.h"
#include "io/stop.h"
#include "output/stream.h"
#include "png_builder.h"
#include "temp_dir.h"

namespace {

using sctest::TBytes;

// A sheet of four opaque frames, chained: four sprites into one output.
struct TChainToStream : ::testing::Test {
  void SetUp() override {
    sctest::WriteFile(dir.Path() / "sheet.png",
                      sctest::BuildRgbaPng(8, 2, TBytes(8 * 2 * 4, 0xFF)));
    options.Frames = {2, 2, false};
    options.Chain = true;
    context.Stream = &stream;
  }
  sprconv::TJobReport Run() {
    return sprconv::RunJob((dir.Path() / "sheet.png").string(), options, context);
  }

  sctest::TTempDir dir;
  sprconv::TJobOptions options;
  sprconv::TJobContext context;
  sprconv::TMemoryStream stream;
};

TEST_F(TChainToStream, TheWholeChainArrives) {
  const sprconv::TJobReport report = Run();
  ASSERT_EQ(report.Outputs.size(), 1u);
  EXPECT_EQ(report.Outputs[0].Sprites.size(), 4u);
  EXPECT_EQ(report.Outputs[0].Bytes, stream.Bytes.size());
  EXPECT_GT(stream.Bytes.size(), 4u * 16u);
}

// Stopped after each number of checks in turn: whenever the job stops, the
// stream holds nothing of the chain (the members written so far included).
TEST_F(TChainToStream, AJobStoppedHalfwayLeavesNothing) {
  for (int allowed = 1; allowed < 40; ++allowed) {
    SCOPED_TRACE(allowed);
    stream.Bytes.clear();
    std::atomic<int> checks{0};
    context.Stopped = [&] { return ++checks > allowed; };
    try {
      Run();
      break;  // finished before the stop came: every earlier stop was checked
    } catch (const sprconv::TStopped&) {
      EXPECT_TRUE(stream.Bytes.empty()) << stream.Bytes.size() << " bytes on the stream";
    }
  }
}

}  // namespace

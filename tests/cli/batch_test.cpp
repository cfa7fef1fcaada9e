// What both command-line tools share: error lines made safe for a terminal.
#include "cli/reports.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Error lines are made safe for a terminal, file name and message alike.
TEST(BatchTest, ErrorLineEscapesFileAndMessage) {
  EXPECT_EQ(sccli::ErrorLine("png2spr", "x\n.png", "cannot open x\n.png"),
            "png2spr: x\\n.png: cannot open x\\n.png\n");
}

}  // namespace

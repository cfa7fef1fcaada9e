// The natural order of names, which png2spr's folders and the window's report
// share.
#include "text/natural_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(NaturalOrder, DigitsByTheirValue) {
  std::vector<std::string> names = {"frame10.png", "frame2.png", "Frame1.png", "frame02.png",
                                    "frame1.png",  "a.png",      "frame.png",  "frame2b.png"};
  std::sort(names.begin(), names.end(), sprconv::NaturalLess);
  EXPECT_EQ(names,
            (std::vector<std::string>{"Frame1.png", "a.png", "frame.png", "frame1.png",
                                      "frame02.png", "frame2.png", "frame2b.png", "frame10.png"}));
}

}  // namespace

// Frame lists as packers and editors write them: the fields read, the
// faults refused with the frame named and the numbers as written, tags
// played in their direction, and trimmed and rotated frames of a small
// atlas back as sprites worked out by hand.
#include "conversion/frame_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/convert_error.h"
#include "conversion/frames.h"
#include "files.h"
#include "library_sprite.h"
#include "temp_dir.h"

namespace sprconv {
namespace {

using sctest::BuildMembers;
using sctest::Concat;
using sctest::FileOf;
using sctest::Hex;
using sctest::ImageOf;
using sctest::TBytes;

// Returns the message of the refusal, or an empty text if the list was accepted. An exception of
// another type is not caught and fails the test. The messages start with the name passed here,
// f.json.
std::string Refusal(const std::string& json, std::uint64_t maxFrames = kDefaultMaxFrames) {
  try {
    ParseFrameList(json, "f.json", maxFrames);
    return "";
  } catch (const TConvertError& e) {
    return e.what();
  }
}

// A TexturePacker atlas (hash form): a trimmed frame, a rotated one, pivots.
constexpr const char* kTexturePacker = R"({"frames": {
  "hero/idle.png": {"frame": {"x": 0, "y": 0, "w": 2, "h": 2}, "rotated": false,
    "trimmed": true, "spriteSourceSize": {"x": 1, "y": 1, "w": 2, "h": 2},
    "sourceSize": {"w": 3, "h": 3}, "pivot": {"x": 0.5, "y": 0.5}},
  "hero/jump.png": {"frame": {"x": 2, "y": 0, "w": 3, "h": 2}, "rotated": true,
    "trimmed": false, "spriteSourceSize": {"x": 0, "y": 0, "w": 3, "h": 2},
    "sourceSize": {"w": 3, "h": 2}, "pivot": {"x": 0, "y": 1}}},
  "meta": {"app": "https://www.codeandweb.com/texturepacker", "size": {"w": 4, "h": 3},
    "related_multi_packs": [], "scale": "1"}})";

// An Aseprite export (array form) with durations and tags; "repeat" as text.
constexpr const char* kAseprite = R"({ "frames": [
   { "filename": "walk 0.aseprite", "frame": { "x": 0, "y": 0, "w": 4, "h": 4 },
     "rotated": false, "trimmed": false, "spriteSourceSize": { "x": 0, "y": 0, "w": 4, "h": 4 },
     "sourceSize": { "w": 4, "h": 4 }, "duration": 100 },
   { "filename": "walk 1.aseprite", "frame": { "x": 4, "y": 0, "w": 4, "h": 4 },
     "duration": 150.0 },
   { "filename": "walk 2.aseprite", "frame": { "x": 8, "y": 0, "w": 4, "h": 4 }, "duration": 200 },
   { "filename": "walk 3.aseprite", "frame": { "x": 12, "y": 0, "w": 4, "h": 4 }, "duration": 250 }
 ],
 "meta": { "app": "https://www.aseprite.org/", "version": "1.3.7", "image": "walk.png",
  "frameTags": [
   { "name": "walk", "from": 0, "to": 3, "direction": "pingpong", "color": "#000000ff" },
   { "name": "turn", "from": 1, "to": 2, "direction": "reverse", "repeat": "2",
     "data": {"any": [1, 2]} },
   { "name": "once", "from": 0, "to": 3, "direction": "pingpong_reverse", "repeat": 1 }
  ],
  "layers": [ { "name": "Layer 1", "opacity": 255, "blendMode": "normal" } ], "slices": [ ]
 }
})";

TEST(FrameList, ReadsWhatPackersWrite) {
  const TFrameList tp = ParseFrameList(kTexturePacker, "tp.json");
  ASSERT_EQ(tp.Frames.size(), 2u);
  // The trimmed frame: its source size and offset come from "sourceSize" and "spriteSourceSize",
  // while Width stays that of the stored pixels.
  const TFrameRect& idle = tp.Frames[0];
  EXPECT_EQ(idle.Name, "hero/idle.png");
  EXPECT_EQ(idle.Width, 2);
  EXPECT_FALSE(idle.Rotated);
  EXPECT_EQ(idle.SourceWidth, 3);
  EXPECT_EQ(idle.SourceHeight, 3);
  EXPECT_EQ(idle.OffsetX, 1);
  EXPECT_EQ(idle.OffsetY, 1);
  EXPECT_TRUE(idle.HasPivot);
  EXPECT_EQ(idle.PivotX, 0.5);
  const TFrameRect& jump = tp.Frames[1];
  EXPECT_EQ(jump.Name, "hero/jump.png");
  EXPECT_EQ(jump.Left, 2);
  // Width and height are those of the upright frame, 3 x 2, as the file gives them. In the atlas
  // the same frame takes up 2 x 3 pixels, so code that reads the image has to swap them when
  // Rotated is set.
  EXPECT_EQ(jump.Width, 3);
  EXPECT_EQ(jump.Height, 2);
  EXPECT_TRUE(jump.Rotated);
  EXPECT_EQ(jump.SourceWidth, 0);  // the whole frame: not trimmed
  EXPECT_EQ(jump.PivotY, 1.0);
  EXPECT_TRUE(tp.Tags.empty());

  const TFrameList ase = ParseFrameList(kAseprite, "walk.json");
  ASSERT_EQ(ase.Frames.size(), 4u);
  EXPECT_EQ(ase.Frames[1].Name, "walk 1.aseprite");
  // Written as 150.0 in the file: a number with a fraction of zero still counts as whole, whereas
  // 2.5 is refused in a later test.
  EXPECT_EQ(ase.Frames[1].Milliseconds, 150);
  EXPECT_EQ(ase.Frames[3].Left, 12);
  EXPECT_FALSE(ase.Frames[0].HasPivot);
  ASSERT_EQ(ase.Tags.size(), 3u);
  EXPECT_EQ(ase.Tags[0].Name, "walk");
  EXPECT_EQ(ase.Tags[0].Direction, TTagDirection::PingPong);
  // A tag without "repeat" gets 0, which is distinct from the 1 of the last tag and matters for
  // how a ping-pong is played.
  EXPECT_EQ(ase.Tags[0].Repeat, 0);
  EXPECT_EQ(ase.Tags[1].From, 1);
  EXPECT_EQ(ase.Tags[1].To, 2);
  EXPECT_EQ(ase.Tags[1].Direction, TTagDirection::Reverse);
  // This repeat is the text "2" in the file and the next is the number 1; both forms are accepted.
  // The tag's "data" object is passed over.
  EXPECT_EQ(ase.Tags[1].Repeat, 2);
  EXPECT_EQ(ase.Tags[2].Repeat, 1);

  // The same read from a file, a piece at a time.
  sctest::TTempDir dir;
  const std::string path = (dir / "walk.json").string();
  // The string_view supplies the length, so the closing zero of the literal is not written to the
  // file.
  sctest::WriteFile(path, TBytes(kAseprite, kAseprite + std::string_view(kAseprite).size()));
  const TFrameList again = ReadFrameList(path);
  ASSERT_EQ(again.Frames.size(), 4u);
  EXPECT_EQ(again.Frames[2].Name, "walk 2.aseprite");
  EXPECT_EQ(again.Tags.size(), 3u);
}

TEST(FrameList, ReadsALongFileAPieceAtATime) {
  // More than the 64 KiB the reader holds of it at once, a name across two
  // pieces among them.
  sctest::TTempDir dir;
  std::string json = "{\"frames\": [";
  // The comma goes before each object but the first. The number k appears both in the name and as
  // x, so a record that is lost, doubled or damaged at a piece boundary can be told by its
  // position.
  for (int k = 0; k < 3000; ++k)
    json += std::string(k ? "," : "") + "{\"filename\": \"frame number " + std::to_string(k) +
            "\", \"frame\": {\"x\": " + std::to_string(k) + ", \"y\": 0, \"w\": 1, \"h\": 1}}";
  json += "]}";
  // Guards the test itself: above 2 x 65536 bytes the file needs at least three pieces, so
  // boundaries are certain to fall inside the list.
  ASSERT_GT(json.size(), 2u * 65536);
  const std::string path = (dir / "long.json").string();
  sctest::WriteFile(path, TBytes(json.begin(), json.end()));
  const TFrameList list = ReadFrameList(path);
  ASSERT_EQ(list.Frames.size(), 3000u);
  // The assertions stop at the first wrong frame instead of reporting thousands.
  for (std::size_t k = 0; k < list.Frames.size(); ++k) {
    ASSERT_EQ(list.Frames[k].Name, "frame number " + std::to_string(k));
    ASSERT_EQ(list.Frames[k].Left, static_cast<std::int32_t>(k));
  }
  // The same text from memory must give the same number of frames as the file.
  EXPECT_EQ(ParseFrameList(json, "long.json").Frames.size(), 3000u);
}

TEST(FrameList, RefusesWhatItCannotUseNamingTheFrame) {
  // The smallest frame that is accepted. It is spliced into cases whose fault lies elsewhere, so
  // that no other refusal comes first.
  const std::string ok = R"({"frame": {"x": 0, "y": 0, "w": 1, "h": 1}})";
  // A Message that ends in a space is compared as a beginning only; the others must match in full.
  struct TCase {
    const char* Name;
    std::string Json;
    std::string Message;
  };
  // Where several faults are possible, the expected text fixes which is reported. A frame with
  // "rotated": 1 and no rectangle is refused for "rotated", so bad fields come before missing
  // ones. Of the names x, y, y, x the pair 1 and 2 is named, as its second member comes first.
  // Numbers appear as written, 1E30 and not a long row of digits. Trimmed pixels at 2 that are 2
  // wide reach 4 and exceed a source width of 3.
  const TCase cases[] = {
      {"no JSON", "{\"frames\": [", "f.json: not JSON: parse error at line 1, column 13: "},
      {"no frames", R"({"meta": {}})", "f.json: no \"frames\" in it"},
      {"a list at the top", "[" + ok + "]", "f.json: no \"frames\" in it"},
      {"frames of no kind", R"({"frames": 3})",
       "f.json: \"frames\" is neither a list nor an object"},
      {"no frame at all", R"({"frames": {}})", "f.json: \"frames\" lists no frame"},
      {"frames twice", R"({"frames": [)" + ok + R"(], "frames": [)" + ok + "]}",
       "f.json: \"frames\" is given twice"},
      {"a frame of no object", R"({"frames": [)" + ok + ", 7]}", "f.json: frame 1 is no object"},
      {"no rectangle", R"({"frames": {"a": {"duration": 3}}})",
       "f.json: frame 0 (\"a\") has no \"frame\""},
      {"no height", R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 2}}]})",
       "f.json: frame 0 has no \"h\""},
      {"a fraction", R"({"frames": [{"frame": {"x": 2.5, "y": 0, "w": 2, "h": 1}}]})",
       "f.json: frame 0: \"frame\": \"x\" is no whole number: 2.5"},
      {"2^63 as written",
       R"({"frames": [{"frame": {"x": 9223372036854775808, "y": 0, "w": 2, "h": 1}}]})",
       "f.json: frame 0: \"frame\": \"x\" is out of range: 9223372036854775808"},
      {"beyond 64 bits as written",
       R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 1E30, "h": 1}}]})",
       "f.json: frame 0: \"frame\": \"w\" is out of range: 1E30"},
      {"2^31", R"({"frames": [{"frame": {"x": 0, "y": 2147483648, "w": 1, "h": 1}}]})",
       "f.json: frame 0: \"frame\": \"y\" is out of range: 2147483648"},
      {"no width", R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 0, "h": 1}}]})",
       "f.json: frame 0: \"frame\": \"w\" is out of range: 0"},
      {"a text for a number", R"({"frames": [{"frame": {"x": "0", "y": 0, "w": 1, "h": 1}}]})",
       "f.json: frame 0: \"frame\": \"x\" is no number: \"0\""},
      {"a negative duration",
       R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 1, "h": 1}, "duration": -5}]})",
       "f.json: frame 0: \"duration\" is out of range: -5"},
      {"rotated as a number", R"({"frames": {"r": {"rotated": 1}}})",
       "f.json: frame 0 (\"r\"): \"rotated\" is neither true nor false: 1"},
      {"a field twice", R"({"frames": [{"duration": 1, "duration": 2}]})",
       "f.json: frame 0 has \"duration\" twice"},
      {"a name of no text", R"({"frames": [{"filename": 7}]})",
       "f.json: frame 0: \"filename\" is no text: 7"},
      {"two keys of one name",
       R"({"frames": {"a": )" + ok + R"(, "b": )" + ok + R"(, "a": )" + ok + "}}",
       "f.json: frames 0 (\"a\") and 2 (\"a\") have the same name"},
      {"two frames of one file name",
       R"({"frames": [{"filename": "x", "frame": {"x": 0, "y": 0, "w": 1, "h": 1}},
                      {"filename": "y", "frame": {"x": 0, "y": 0, "w": 1, "h": 1}},
                      {"filename": "y", "frame": {"x": 0, "y": 0, "w": 1, "h": 1}},
                      {"filename": "x", "frame": {"x": 0, "y": 0, "w": 1, "h": 1}}]})",
       "f.json: frames 1 (\"y\") and 2 (\"y\") have the same name"},
      {"a name that holds control characters, escaped whole",
       "{\"frames\": {\"a\\u0000b\\u001b[2J\": {\"frame\": {\"x\": 0}}}}",
       "f.json: frame 0 (\"a\\000b\\033[2J\") has no \"y\""},
      {"trimmed pixels not in their frame",
       R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 2, "h": 2},
           "spriteSourceSize": {"x": 2, "y": 0, "w": 2, "h": 2}, "sourceSize": {"w": 3, "h": 3}}]})",
       "f.json: frame 0: its 2 x 2 pixels at 2,0 do not fit its \"sourceSize\" of 3 x 3"},
      {"a trimmed size that is not the frame's",
       R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 2, "h": 3},
           "spriteSourceSize": {"x": 0, "y": 0, "w": 3, "h": 2}, "sourceSize": {"w": 3, "h": 3}}]})",
       "f.json: frame 0: \"spriteSourceSize\" is 3 x 2 pixels, but \"frame\" is 2 x 3"},
      {"a source size with nothing to place the frame by",
       R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 2, "h": 2}, "sourceSize": {"w": 3, "h": 3}}]})",
       "f.json: frame 0: \"sourceSize\" of 3 x 3 pixels without \"spriteSourceSize\" to place the "
       "frame's 2 x 2 in it"},
      {"a pivot without y",
       R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 2, "h": 2}, "pivot": {"x": 1}}]})",
       "f.json: frame 0: \"pivot\" has no \"y\""},
      {"a tag's unknown direction",
       R"({"frames": [)" + ok + R"(], "meta": {"frameTags": [{"name": "a\tb", "from": 0, "to": 0,
           "direction": "sideways"}]}})",
       "f.json: tag 0 (\"a\\tb\"): \"direction\" is none of forward, reverse, pingpong and "
       "pingpong_reverse: \"sideways\""},
      {"a tag's repeat of no number",
       R"({"frames": [)" + ok + R"(], "meta": {"frameTags": [{"name": "a", "from": 0, "to": 0,
           "repeat": "-1"}]}})",
       "f.json: tag 0 (\"a\"): \"repeat\" is no whole number from 0 to 2147483647: \"-1\""},
      {"a tag without its end",
       R"({"frames": [)" + ok + R"(], "meta": {"frameTags": [{"name": "a", "from": 0}]}})",
       "f.json: tag 0 (\"a\") has no \"to\""},
      {"a tag's frame beyond 32 bits",
       R"({"frames": [)" + ok + R"(], "meta": {"frameTags": [{"name": "a", "from": 0,
           "to": 4294967296}]}})",
       "f.json: tag 0 (\"a\"): \"to\" is out of range: 4294967296"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string message = Refusal(c.Json);
    EXPECT_EQ(message.substr(0, c.Message.size()), c.Message) << message;
    // The first case ends in a space because what follows is the JSON parser's own wording. Its
    // column 13 is just past the 12 characters of the text.
    if (c.Message.back() != ' ') {
      EXPECT_EQ(message, c.Message);
    }
  }
  // More frames than the limit, refused as they come.
  const std::string three = "{\"frames\": [" + ok + "," + ok + "," + ok + "]}";
  // The limit is inclusive: three frames are refused at a limit of 2 and accepted at 3.
  EXPECT_EQ(Refusal(three, 2),
            "f.json: lists more than 2 frames, more than the limit of 2 frames; --max-frames N "
            "raises the limit");
  EXPECT_EQ(Refusal(three, 3), "");
}

TEST(FrameList, UnknownFieldsAreSkippedWhateverTheyHold) {
  // Known names turn up here in places where they mean nothing: "frame" as a text inside "extra",
  // "x" inside "z", and "frames" inside "more". None may overwrite a value or count as given
  // twice. The negative pivot shows that a pivot may lie outside its frame.
  const TFrameList list = ParseFrameList(
      R"({"frames": [{"frame": {"x": 1, "y": 2, "w": 3, "h": 4, "z": [1, {"x": "no"}]},
                     "extra": {"frame": "no"}, "trimmed": false, "anchor": null,
                     "pivot": {"x": 0.25, "y": -0.5, "label": "p"}}],
          "meta": {"frameTags": [], "other": [[["deep"]]]}, "more": [{"frames": 0}]})",
      "f.json");
  ASSERT_EQ(list.Frames.size(), 1u);
  EXPECT_EQ(list.Frames[0].Left, 1);
  EXPECT_EQ(list.Frames[0].Height, 4);
  EXPECT_EQ(list.Frames[0].PivotY, -0.5);
}

TEST(FrameList, TagsPlayTheirFramesInTheirDirection) {
  const TFrameList list = ParseFrameList(kAseprite, "walk.json");
  // The way back leaves out both ends. Frames 3 and 0 come once per round, so when the list starts
  // over, frame 1 leads to frame 0 without showing either end twice.
  EXPECT_EQ(TagFrameOrder(list, "walk", "walk.json"), (std::vector<std::size_t>{0, 1, 2, 3, 2, 1}));
  // The tag runs from 1 to 2 in reverse with a repeat of 2, yet the order holds one pass: the
  // repeat does not lengthen the list.
  EXPECT_EQ(TagFrameOrder(list, "turn", "walk.json"), (std::vector<std::size_t>{2, 1}));
  // A ping-pong played once goes one way.
  EXPECT_EQ(TagFrameOrder(list, "once", "walk.json"), (std::vector<std::size_t>{3, 2, 1, 0}));
  // TagFrames gives the frames themselves in the order of TagFrameOrder, so frames 1 and 2 appear
  // twice with their names and durations.
  const std::vector<TFrameRect> walk = TagFrames(list, "walk", "walk.json");
  std::vector<std::string> names;
  std::vector<std::int32_t> durations;
  for (const TFrameRect& f : walk) {
    names.push_back(f.Name);
    durations.push_back(f.Milliseconds);
  }
  EXPECT_EQ(durations, (std::vector<std::int32_t>{100, 150, 200, 250, 200, 150}));
  EXPECT_EQ(names[4], "walk 2.aseprite");

  // Like Refusal, but for playing a tag: the message, or an empty text if the order was given.
  const auto refusal = [&](const TFrameList& l, const char* tag) {
    try {
      TagFrameOrder(l, tag, "walk.json");
      return std::string();
    } catch (const TConvertError& e) {
      return std::string(e.what());
    }
  };
  // The line break in the requested name is shown escaped, which keeps the message on one line.
  // The known tags are listed in file order.
  EXPECT_EQ(refusal(list, "run\n"),
            "walk.json: no tag \"run\\n\"; its tags: \"walk\", \"turn\", \"once\"");
  // The list was read as tp.json, but the message begins with walk.json: the name comes from the
  // call to TagFrameOrder and is not kept in the list.
  EXPECT_EQ(refusal(ParseFrameList(kTexturePacker, "tp.json"), "walk"),
            "walk.json: no tag \"walk\": it has no tags");
  // Cutting the frames to 2 leaves the tags as they were, so "walk" still ends at frame 3. The
  // range of a tag is thus checked against the frames present when it is played.
  TFrameList short_ = list;
  short_.Frames.resize(2);
  EXPECT_EQ(refusal(short_, "walk"),
            "walk.json: tag \"walk\" runs from frame 0 to frame 3, but the animation has 2 frames "
            "(from 0)");
}

// The atlas of kTexturePacker, 4 x 3 pixels: "hero/idle.png" trimmed to
// 2 x 2 at 0,0 (A B / C D); "hero/jump.png" (P Q R / S T U) stored turned
// clockwise at 2,0, 2 wide and 3 tall: S P / T Q / U R.
TEST(FrameList, TrimmedAndRotatedFramesComeBackWhole) {
  // The red values all differ, so a pixel in the wrong place changes the expected bytes. D has
  // alpha $80 to show that partial alpha passes through the trimming.
  const TBytes A = {0x10, 0x11, 0x12, 0xFF}, B = {0x20, 0x21, 0x22, 0xFF},
               C = {0x30, 0x31, 0x32, 0xFF}, D = {0x40, 0x41, 0x42, 0x80}, P = {0x50, 0, 0, 0xFF},
               Q = {0x60, 0, 0, 0xFF}, R = {0x70, 0, 0, 0xFF}, S = {0x80, 0, 0, 0xFF},
               T = {0x90, 0, 0, 0xFF}, U = {0xA0, 0, 0, 0xFF}, clear = {0, 0, 0, 0};
  // The rows are A B S P, C D T Q and two clear pixels followed by U R. The upright first row P Q
  // R is thus the right-hand column read downwards, and S T U is the column to its left.
  const TPngImage atlas = ImageOf(4, 3, Concat({A, B, S, P, C, D, T, Q, clear, clear, U, R}));
  TJobOptions plan;
  plan.Convert.ColourMode = cm64;
  plan.Convert.RLE = false;
  // The name is used in messages about the rectangles, as the refusal further down shows; the
  // rectangles themselves come from Rects.
  plan.Frames.RectsFile = "tp.json";
  // Kept apart from plan because later steps change single frames. After a change the list is
  // assigned to plan again so that the build uses it.
  std::vector<TFrameRect> rects = ParseFrameList(kTexturePacker, "tp.json").Frames;
  plan.Frames.Rects = rects;
  const std::vector<TNamedSprite> sprites = BuildMembers(atlas, plan, "hero");
  ASSERT_EQ(sprites.size(), 2u);
  // idle: 3 x 3, its pixels at 1,1; the pivot 0.5 of 3 is 1.5: origin 1,1.
  // Mode 64, 12 bytes a row; the alpha mask after 36 bytes of pattern.
  EXPECT_EQ(Hex(FileOf(sprites[0].Sprite)),
            "02 40 00 20 00 03 00 03 00 01 00 01 00 00 00 0C 00 00 00 2C 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 10 11 12 00 20 21 22 00 "
            "00 00 00 00 30 31 32 00 40 41 42 00 "
            "00 00 00 00 FF FF 00 FF 80");
  // jump: turned back, 3 x 2; the pivot 0, 1: origin 0,2.
  EXPECT_EQ(Hex(FileOf(sprites[1].Sprite)),
            "02 40 00 20 00 03 00 02 00 00 00 02 00 00 00 0C 00 00 00 20 00 00 00 00 "
            "50 00 00 00 60 00 00 00 70 00 00 00 "
            "80 00 00 00 90 00 00 00 A0 00 00 00 "
            "FF FF FF FF FF FF");

  // -x given: its coordinate stands, the pivot sets the other.
  plan.Convert.OriginX = 7;
  // The flag is what makes the given coordinate win: in the first build it was not set, and the
  // pivots supplied x. y still comes from the pivots, 1 and 2 as before.
  plan.Frames.OriginXGiven = true;
  const std::vector<TNamedSprite> given = BuildMembers(atlas, plan, "hero");
  EXPECT_EQ(given[0].Sprite.Layout.OriginX, 7);
  EXPECT_EQ(given[0].Sprite.Layout.OriginY, 1);
  EXPECT_EQ(given[1].Sprite.Layout.OriginX, 7);
  EXPECT_EQ(given[1].Sprite.Layout.OriginY, 2);

  // A rotated frame whose turned rectangle leaves the image is named.
  rects[1].Top = 1;
  // The turned frame is 3 tall, so from row 1 it would end at row 4 of an image 3 high. The check
  // has to use the turned size, 2 x 3, and the message gives that size too.
  plan.Frames.Rects = rects;
  try {
    BuildMembers(atlas, plan, "hero");
    // Reached when nothing was thrown; without it an accepted rectangle would pass unnoticed.
    ADD_FAILURE() << "accepted";
  } catch (const TConvertError& e) {
    EXPECT_STREQ(e.what(),
                 "tp.json: frame 1 (\"hero/jump.png\"): the rectangle of 2 x 3 pixels at 2,1 "
                 "(the frame rotated) lies outside the image of 4 x 3 pixels");
  }
  // A pivot far outside.
  rects[1].Top = 0;
  // Top is back at 0, so the rectangle fits and the pivot is what remains to refuse: 20000 times
  // the width of 3 is 60000. OriginXGiven is still set, so a pivot this far out is refused even
  // where the given x would take its place.
  rects[1].PivotX = 20000;
  plan.Frames.Rects = rects;
  EXPECT_THROW(BuildMembers(atlas, plan, "hero"), TConvertError);
}

TEST(FrameList, ATrimmedFrameOfNothingIsEmpty) {
  // The frame's own pixels are clear; the canvas around them is too.
  const TPngImage sheet = ImageOf(2, 1, Concat({{0, 0, 0, 0}, {1, 2, 3, 255}}));
  TJobOptions plan;
  plan.Frames.RectsFile = "f.json";
  // Both frames place one pixel on a canvas of 4 x 4. The first takes the clear pixel of the sheet
  // and puts it at 2,2; the second takes the opaque one and puts it at 3,0, the last column that
  // fits, since 3 + 1 is 4.
  plan.Frames.Rects = ParseFrameList(
                          R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 1, "h": 1},
            "spriteSourceSize": {"x": 2, "y": 2, "w": 1, "h": 1}, "sourceSize": {"w": 4, "h": 4}},
            {"frame": {"x": 1, "y": 0, "w": 1, "h": 1},
            "spriteSourceSize": {"x": 3, "y": 0, "w": 1, "h": 1}, "sourceSize": {"w": 4, "h": 4}}]})",
                          "f.json")
                          .Frames;
  // FramesOf asks the callback whether a frame is empty, so it needs no access to the image. The 2
  // and 1 are the size of the sheet and must agree with it.
  const std::vector<TFrame> frames =
      FramesOf(2, 1, plan, [&](const TFrame& f) { return IsEmptyFrame(sheet, f, plan.Convert); });
  ASSERT_EQ(frames.size(), 2u);  // a frame list keeps every frame
  EXPECT_TRUE(IsEmptyFrame(sheet, frames[0], plan.Convert));
  // One opaque pixel is enough for a frame to count as not empty, although the other 15 of its
  // canvas are clear.
  EXPECT_FALSE(IsEmptyFrame(sheet, frames[1], plan.Convert));
  // The sprite takes the size of the canvas, 4 x 4, not that of the single stored pixel.
  EXPECT_EQ(frames[1].SpriteWidth(), 4);
  EXPECT_EQ(frames[1].SpriteHeight(), 4);
}

}  // namespace
}  // namespace sprconv

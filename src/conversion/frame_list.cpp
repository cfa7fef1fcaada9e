/*
 * Turns a JSON list of sprite sheet frames, with its animation tags, into checked records, and
 * picks the frames a tag plays. The parser's events drive a reader that keeps a stack of the
 * objects it is inside and gathers one frame, box or tag at a time in shared fields, checking each
 * as its object closes. Finish comes after the parse, for it checks the whole and moves the result
 * out. Text in memory and a file read in pieces go through the same reader, so both are held to
 * the same rules, and a list refused leaves as a TConvertError that begins with the file's name.
 */
#include "conversion/frame_list.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <numeric>

#include "conversion/convert_error.h"
#include "io/input_file.h"
#include "text/numbers.h"
#include "text/utf8_text.h"

namespace sprconv {
namespace {

using TJson = nlohmann::json;

// 64 MiB, checked twice: against the size the file reports, and against the bytes really read.
constexpr std::uint64_t kMostListBytes = std::uint64_t{64} << 20;
constexpr std::size_t kPiece = std::size_t{1} << 16;

// A number as the text gave it: whole or not, its value, and the text it
// was written as, for messages.
struct TNumber {
  bool Whole = false;
  bool Fits = false;  // a whole number within 64 bits
  // 0 when Fits is false, so Fits has to be asked before this is used.
  std::int64_t Value = 0;
  double Real = 0;
  std::string Text;
};

// The fields of a frame, as bits: each may be given once.
enum TField : std::uint32_t {
  fFrame = 1,
  fSpriteSourceSize = 2,
  fSourceSize = 4,
  fPivot = 8,
  fDuration = 16,
  fRotated = 32,
  fTrimmed = 64,
  fFilename = 128,
};

// The objects of a frame that hold numbers.
enum class TBox { Frame, SpriteSourceSize, SourceSize, Pivot };

const char* BoxName(TBox box) {
  switch (box) {
    case TBox::Frame:
      return "frame";
    case TBox::SpriteSourceSize:
      return "spriteSourceSize";
    case TBox::SourceSize:
      return "sourceSize";
    case TBox::Pivot:
      return "pivot";
  }
  return "";
}

// Reads the events of the JSON parser into frames and tags, keeping nothing
// else: the objects and lists it does not know are skipped as they pass.
class TListReader {
 public:
  TListReader(const std::string& fileName, std::uint64_t maxFrames)
      : file_(fileName), maxFrames_(maxFrames) {}

  // Checks what only the whole file can tell, then moves the list out, so it is called once.
  // {"frames": []} passes the parser and is refused here.
  TFrameList Finish() {
    if (!sawFrames_) Fail("no \"frames\" in it");
    if (list_.Frames.empty()) Fail("\"frames\" lists no frame");
    RefuseDuplicateNames();
    return std::move(list_);
  }

  // The parser's events.
  bool null() { return Scalar("null", nullptr); }
  bool boolean(bool value) { return Scalar(value ? "true" : "false", &value); }
  bool number_integer(std::int64_t value) {
    number_ = {true, true, value, static_cast<double>(value), std::to_string(value)};
    return Number();
  }
  bool number_unsigned(std::uint64_t value) {
    // A value above 2^63 - 1 would not survive the cast to a signed number. It keeps its digits in
    // Text, so the refusal as out of range can still show them.
    const bool fits = value <= std::uint64_t(std::numeric_limits<std::int64_t>::max());
    number_ = {true, fits, fits ? static_cast<std::int64_t>(value) : 0, static_cast<double>(value),
               std::to_string(value)};
    return Number();
  }
  bool number_float(double value, const std::string& text) {
    // 16.0 is a whole number; one beyond 2^53 is too large for any field.
    const bool whole = std::isfinite(value) && std::floor(value) == value;
    // Below 2^53 a double holds each whole number exactly, so the cast loses nothing. 1e300 is
    // whole but does not fit, and is refused as out of range, not as a fraction.
    const bool fits = whole && std::fabs(value) < 9007199254740992.0;
    number_ = {whole, fits, fits ? static_cast<std::int64_t>(value) : 0, value, text};
    return Number();
  }
  bool string(std::string& value) { return Text(value); }
  bool binary(TJson::binary_t&) { return Scalar("binary data", nullptr); }
  bool key(std::string& key) {
    // Within a skipped value the last level is still the object around it, so keys found there are
    // not its own and are dropped.
    if (skip_ == 0) {
      TLevel& level = levels_.back();
      // In an object of frames the key is the next frame's name, not a field. It waits in
      // frameName_ until the value arrives.
      if (level.At == TAt::Frames && !level.List) {
        frameName_ = std::move(key);
      } else {
        level.Key = std::move(key);
      }
    }
    return true;
  }
  bool start_object(std::size_t) { return Open(false); }
  bool start_array(std::size_t) { return Open(true); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    // "[json.exception.parse_error.101] parse error at line 1, column 3: ..."
    std::string what = e.what();
    if (const std::size_t cut = what.find("] "); cut != std::string::npos)
      what = what.substr(cut + 2);
    // Fail throws, which is why nothing is returned to the parser here.
    Fail("not JSON: " + what);
  }

 private:
  // The places the reader knows. Box is one of the four TBox objects of a frame, and Meta matters
  // only as the way to Tags. An object of no use gets no level, just a count in skip_.
  enum class TAt { Root, Frames, Frame, Box, Meta, Tags, Tag };
  struct TLevel {
    TAt At;
    // For Frames this tells the two accepted shapes apart: a list, whose frames name themselves by
    // "filename", or an object, whose keys are the names.
    bool List;
    // The field whose value comes next. Stays empty for a list and for an object of frames.
    std::string Key{};
  };

  [[noreturn]] void Fail(const std::string& why) const { throw TConvertError(file_ + ": " + why); }
  // The frame being read is not in list_.Frames yet, so the number of finished frames is its
  // place, counted from 0.
  std::string Where() const { return "frame " + FrameLabel(frame_, list_.Frames.size()); }
  [[noreturn]] void FailFrame(const std::string& why) const { Fail(Where() + why); }
  // The name is given once it has been read; a tag refused at an earlier field is told by its
  // place alone.
  std::string TagWhere() const {
    return "tag " + std::to_string(list_.Tags.size()) +
           (tagName_ ? " (\"" + EscapedText(*tagName_) + "\")" : std::string());
  }

  bool Open(bool list) {
    // Inside a skipped value only the depth is counted. For {"a": {"b": []}} skip_ goes 1, 2, 1,
    // 0, and the reader is back in the outer object.
    if (skip_ > 0) {
      ++skip_;
      return true;
    }
    if (levels_.empty()) {
      if (list) Fail("no \"frames\" in it");
      levels_.push_back({TAt::Root, false});
      return true;
    }
    const TLevel& level = levels_.back();
    const std::string& key = level.Key;
    switch (level.At) {
      case TAt::Root:
        if (key == "frames") {
          // A second "frames" would add its frames to those of the first.
          if (sawFrames_) Fail("\"frames\" is given twice");
          sawFrames_ = true;
          return Push(TAt::Frames, list);
        }
        // A "meta" that is a list cannot hold "frameTags", so it is skipped and the result has no
        // tags.
        if (key == "meta" && !list) return Push(TAt::Meta, false);
        break;
      case TAt::Frames:
        // Taken before the check below, so that its message can name the frame.
        if (!level.List) frame_.Name = std::move(frameName_);
        if (list) FailFrame(" is no object");
        return Push(TAt::Frame, false);
      case TAt::Frame: {
        const std::pair<const char*, TBox> boxes[] = {{"frame", TBox::Frame},
                                                      {"spriteSourceSize", TBox::SpriteSourceSize},
                                                      {"sourceSize", TBox::SourceSize},
                                                      {"pivot", TBox::Pivot}};
        for (const auto& [name, box] : boxes) {
          if (key != name) continue;
          if (list) FailFrame(": \"" + key + "\" is no object");
          Once(FieldOf(box), key);
          box_ = box;
          boxSeen_ = 0;
          return Push(TAt::Box, false);
        }
        break;
      }
      case TAt::Meta:
        if (key == "frameTags") {
          if (!list) Fail("\"frameTags\" is no list");
          return Push(TAt::Tags, true);
        }
        break;
      case TAt::Tags:
        if (list) Fail(TagWhere() + " is no object");
        // tag_ was moved from when the last tag ended, and tagSeen_ still holds that tag's bits.
        tag_ = TAnimationTag{};
        tagName_.reset();
        tagSeen_ = 0;
        return Push(TAt::Tag, false);
      case TAt::Box:
        if (key == "x" || key == "y" || key == "w" || key == "h")
          FailFrame(": \"" + std::string(BoxName(box_)) + "\": \"" + key + "\" is no number");
        break;
      case TAt::Tag:
        break;
    }
    // What the reader does not use, and all inside it.
    skip_ = 1;
    return true;
  }

  bool Push(TAt at, bool list) {
    levels_.push_back({at, list});
    return true;
  }

  // Leaves the innermost object or list. The level is popped before the End method runs, which is
  // possible because those methods work from the gathered fields and never look at levels_.
  bool Close() {
    if (skip_ > 0) {
      --skip_;
      return true;
    }
    const TAt at = levels_.back().At;
    levels_.pop_back();
    switch (at) {
      case TAt::Frame:
        EndFrame();
        break;
      case TAt::Box:
        EndBox();
        break;
      case TAt::Tag:
        EndTag();
        break;
      default:
        break;
    }
    return true;
  }

  // A value that is no number and no text: a boolean (value set), null or
  // binary data.
  bool Scalar(const char* text, const bool* value) {
    if (skip_ > 0 || levels_.empty()) return Unplaced();
    const TLevel& level = levels_.back();
    if (level.At == TAt::Frame && (level.Key == "rotated" || level.Key == "trimmed")) {
      if (value == nullptr) FailFrame(": \"" + level.Key + "\" is neither true nor false: " + text);
      if (level.Key == "rotated") {
        Once(fRotated, level.Key);
        frame_.Rotated = *value;
      } else {
        Once(fTrimmed, level.Key);
        trimmed_ = *value;
      }
      return true;
    }
    return Misplaced(text);
  }

  // Places number_, which the event has just set, by the level and key it came under.
  bool Number() {
    if (skip_ > 0 || levels_.empty()) return Unplaced();
    const TLevel& level = levels_.back();
    const std::string& key = level.Key;
    if (level.At == TAt::Frame && key == "duration") {
      Once(fDuration, key);
      // A duration of 0 is accepted; 100.0 counts as 100, and 62.5 is refused.
      frame_.Milliseconds = WholeField(key, 0);
      return true;
    }
    if (level.At == TAt::Box) return BoxNumber(key);
    if (level.At == TAt::Tag && (key == "from" || key == "to" || key == "repeat")) {
      const std::int32_t value = TagField(key, number_);
      (key == "from" ? tag_.From : key == "to" ? tag_.To : tag_.Repeat) = value;
      return true;
    }
    return Misplaced(number_.Text);
  }

  bool Text(std::string& value) {
    if (skip_ > 0 || levels_.empty()) return Unplaced();
    const TLevel& level = levels_.back();
    const std::string& key = level.Key;
    // A Frame level is pushed only onto a Frames level, so there is a level before the last, and
    // its List tells whether names come from keys.
    if (level.At == TAt::Frame && key == "filename") {
      Once(fFilename, key);
      // A name given by its key stays the frame's name.
      if (levels_[levels_.size() - 2].List) frame_.Name = std::move(value);
      return true;
    }
    if (level.At == TAt::Tag) {
      if (key == "name") {
        OnceInTag(1, key);
        // Copied before the move below, since TagWhere needs the name for later messages.
        tagName_ = value;
        tag_.Name = std::move(value);
        return true;
      }
      if (key == "direction") {
        OnceInTag(8, key);
        if (!TagDirectionOf(value, tag_.Direction))
          Fail(TagWhere() +
               ": \"direction\" is none of forward, reverse, pingpong and "
               "pingpong_reverse: \"" +
               EscapedText(value) + "\"");
        return true;
      }
      if (key == "repeat") {
        // Aseprite writes the count as text.
        const auto count = WholeNumber(value, 0, std::numeric_limits<std::int32_t>::max());
        if (!count)
          Fail(TagWhere() + ": \"repeat\" is no whole number from 0 to 2147483647: \"" +
               EscapedText(value) + "\"");
        // The same bit as in TagField, so a "repeat" given once as text and once as a number is
        // refused as given twice.
        OnceInTag(16, key);
        tag_.Repeat = static_cast<std::int32_t>(*count);
        return true;
      }
    }
    return Misplaced("\"" + EscapedText(value) + "\"");
  }

  // A value outside any object, or within what is skipped.
  bool Unplaced() {
    // With no level open the whole file is a bare value, such as 42. While something is skipped
    // levels_ is not empty, and the value is let go.
    if (levels_.empty()) Fail("no \"frames\" in it");
    return true;
  }

  // A value where the reader wants an object or none: wrong where it matters.
  bool Misplaced(const std::string& text) {
    // Wrong kinds of value are refused by the key they stand under. A key the reader does not know
    // returns true, so a file may carry fields of its own.
    const TLevel& level = levels_.back();
    switch (level.At) {
      case TAt::Root:
        if (level.Key == "frames") Fail("\"frames\" is neither a list nor an object");
        if (level.Key == "meta") return true;
        return true;
      case TAt::Frames:
        if (!level.List) frame_.Name = std::move(frameName_);
        // FailFrame does not return, so control never runs on into the next case. The same holds
        // for Fail under Tags.
        FailFrame(" is no object");
      case TAt::Frame:
        if (level.Key == "frame") FailFrame(": \"frame\" is no object");
        if (level.Key == "filename") FailFrame(": \"filename\" is no text: " + text);
        if (level.Key == "duration") FailFrame(": \"duration\" is no whole number: " + text);
        if (level.Key == "rotated" || level.Key == "trimmed")
          FailFrame(": \"" + level.Key + "\" is neither true nor false: " + text);
        if (level.Key == "spriteSourceSize" || level.Key == "sourceSize" || level.Key == "pivot")
          FailFrame(": \"" + level.Key + "\" is no object");
        return true;
      case TAt::Box:
        if (level.Key == "x" || level.Key == "y" || level.Key == "w" || level.Key == "h")
          FailFrame(": \"" + std::string(BoxName(box_)) + "\": \"" + level.Key +
                    "\" is no number: " + text);
        return true;
      case TAt::Tags:
        Fail(TagWhere() + " is no object");
      case TAt::Tag:
        if (level.Key == "name") Fail(TagWhere() + ": \"name\" is no text: " + text);
        if (level.Key == "from" || level.Key == "to" || level.Key == "repeat")
          Fail(TagWhere() + ": \"" + level.Key + "\" is no whole number: " + text);
        if (level.Key == "direction") Fail(TagWhere() + ": \"direction\" is no text: " + text);
        return true;
      case TAt::Meta:
        if (level.Key == "frameTags") Fail("\"frameTags\" is no list");
        return true;
    }
    return true;
  }

  // Marks a field of the current frame in seen_, which EndFrame reads and clears. A repeated key
  // is an error, so a later value never silently replaces an earlier one.
  void Once(std::uint32_t field, const std::string& key) {
    if ((seen_ & field) != 0) FailFrame(" has \"" + key + "\" twice");
    seen_ |= field;
  }
  // The bits of a tag are 1 for name, 2 for from, 4 for to, 8 for direction and 16 for repeat.
  void OnceInTag(std::uint32_t field, const std::string& key) {
    if ((tagSeen_ & field) != 0) Fail(TagWhere() + " has \"" + key + "\" twice");
    tagSeen_ |= field;
  }
  static std::uint32_t FieldOf(TBox box) {
    switch (box) {
      case TBox::Frame:
        return fFrame;
      case TBox::SpriteSourceSize:
        return fSpriteSourceSize;
      case TBox::SourceSize:
        return fSourceSize;
      case TBox::Pivot:
        return fPivot;
    }
    return 0;
  }

  // The number as a whole number from low to 2^31 - 1, or the frame refused
  // with the number as it was written.
  std::int32_t WholeField(const std::string& what, std::int64_t low) const {
    if (!number_.Whole) FailFrame(": \"" + what + "\" is no whole number: " + number_.Text);
    // Fits is asked before Value, which is 0 for a number that does not fit and would pass a low
    // of 0. 3000000000 fits 64 bits but is above the upper limit.
    if (!number_.Fits || number_.Value < low ||
        number_.Value > std::numeric_limits<std::int32_t>::max())
      FailFrame(": \"" + what + "\" is out of range: " + number_.Text);
    return static_cast<std::int32_t>(number_.Value);
  }
  // The tag's counterpart of WholeField, with 0 as the lowest value. It marks the field first, so
  // a repeated key is reported even when its number is bad too.
  std::int32_t TagField(const std::string& key, const TNumber& n) {
    OnceInTag(key == "from" ? 2 : key == "to" ? 4 : 16, key);
    if (!n.Whole) Fail(TagWhere() + ": \"" + key + "\" is no whole number: " + n.Text);
    if (!n.Fits || n.Value < 0 || n.Value > std::numeric_limits<std::int32_t>::max())
      Fail(TagWhere() + ": \"" + key + "\" is out of range: " + n.Text);
    return static_cast<std::int32_t>(n.Value);
  }

  bool BoxNumber(const std::string& key) {
    // x, y, w, h as bits 1, 2, 4, 8 of boxSeen_.
    static constexpr const char* kKeys[] = {"x", "y", "w", "h"};
    const auto it = std::find(std::begin(kKeys), std::end(kKeys), key);
    // Other keys in these objects are let pass unchecked.
    if (it == std::end(kKeys)) return true;
    // k is the place in kKeys and in the field arrays alike: "w" gives 2, so its bit is 1 << 2 =
    // 4.
    const int k = static_cast<int>(it - std::begin(kKeys));
    // Holds the inner quotes only, as the messages add the outer pair: frame": "x is shown as
    // "frame": "x".
    const std::string what = std::string(BoxName(box_)) + "\": \"" + key;
    if ((boxSeen_ & (1u << k)) != 0) FailFrame(": \"" + what + "\" is given twice");
    boxSeen_ |= 1u << k;
    // A pivot may be negative or a fraction, so it stays a double with no range check. Its w and h
    // are marked as seen but not kept.
    if (box_ == TBox::Pivot) {
      if (k < 2) pivot_[k] = number_.Real;
      return true;
    }
    // Positions may be 0 but sizes start at 1, so an empty rectangle is refused as out of range.
    const std::int32_t value = WholeField(what, k < 2 ? 0 : 1);
    std::int32_t* fields = box_ == TBox::Frame              ? frameBox_
                           : box_ == TBox::SpriteSourceSize ? trimBox_
                                                            : sourceBox_;
    fields[k] = value;
    return true;
  }

  void EndBox() {
    // The fields each object needs: all four of a rectangle, w and h of a
    // size, x and y of a pivot.
    const std::uint32_t need = box_ == TBox::SourceSize ? 12u : box_ == TBox::Pivot ? 3u : 15u;
    // 15 is all four bits, 12 is w and h (4 + 8), 3 is x and y (1 + 2). The first one missing in
    // the order x, y, w, h is the one reported.
    for (int k = 0; k < 4; ++k)
      if ((need & (1u << k)) != 0 && (boxSeen_ & (1u << k)) == 0)
        FailFrame(box_ == TBox::Frame
                      ? std::string(" has no \"") + "xywh"[k] + "\""
                      : ": \"" + std::string(BoxName(box_)) + "\" has no \"" + "xywh"[k] + "\"");
  }

  // Puts the frame together only as its object closes, because its boxes come in any order and
  // have to be checked against each other.
  void EndFrame() {
    if ((seen_ & fFrame) == 0) FailFrame(" has no \"frame\"");
    TFrameRect& f = frame_;
    f.Left = frameBox_[0];
    f.Top = frameBox_[1];
    f.Width = frameBox_[2];
    f.Height = frameBox_[3];
    const bool hasTrim = (seen_ & fSpriteSourceSize) != 0;
    const bool hasSource = (seen_ & fSourceSize) != 0;
    // "trimmed": false says the frame is whole, whatever else is there.
    if (trimmed_ && (hasTrim || hasSource)) {
      // What was not given falls back to the frame's own size and to offset 0,0, so the checks
      // below also work with just one of the two objects.
      const std::int32_t sw = hasSource ? sourceBox_[2] : f.Width;
      const std::int32_t sh = hasSource ? sourceBox_[3] : f.Height;
      const std::int32_t ox = hasTrim ? trimBox_[0] : 0;
      const std::int32_t oy = hasTrim ? trimBox_[1] : 0;
      const auto size = [](std::int64_t w, std::int64_t h) {
        return std::to_string(w) + " x " + std::to_string(h);
      };
      if (hasTrim && (trimBox_[2] != f.Width || trimBox_[3] != f.Height))
        FailFrame(": \"spriteSourceSize\" is " + size(trimBox_[2], trimBox_[3]) +
                  " pixels, but \"frame\" is " + size(f.Width, f.Height));
      // Only "sourceSize" was given here. If it differs from the frame's size, nothing says where
      // in it the frame lies; if it is equal, there is nothing to place.
      if (!hasTrim && (sw != f.Width || sh != f.Height))
        FailFrame(": \"sourceSize\" of " + size(sw, sh) +
                  " pixels without \"spriteSourceSize\" "
                  "to place the frame's " +
                  size(f.Width, f.Height) + " in it");
      // Added in 64 bits, as each part can be as large as 2^31 - 1. A 20 x 30 frame at 5,4 fits a
      // source of 32 x 34 (25 and 34), but not one of 32 x 33.
      if (std::int64_t{ox} + f.Width > sw || std::int64_t{oy} + f.Height > sh)
        FailFrame(": its " + size(f.Width, f.Height) + " pixels at " + std::to_string(ox) + "," +
                  std::to_string(oy) + " do not fit its \"sourceSize\" of " + size(sw, sh));
      // With equal sizes the check above leaves only offset 0,0, so the frame is whole and its
      // source fields keep their defaults.
      if (sw != f.Width || sh != f.Height) {
        f.SourceWidth = sw;
        f.SourceHeight = sh;
        f.OffsetX = ox;
        f.OffsetY = oy;
      }
    }
    if ((seen_ & fPivot) != 0) {
      f.HasPivot = true;
      f.PivotX = pivot_[0];
      f.PivotY = pivot_[1];
    }
    // Checked before the frame is added, so the list never exceeds the limit: with a limit of 2,
    // the third frame is refused.
    if (list_.Frames.size() >= maxFrames_)
      Fail("lists more than " + std::to_string(maxFrames_) + " frames, more than the limit of " +
           std::to_string(maxFrames_) + " frames; --max-frames N raises the limit");
    list_.Frames.push_back(std::move(frame_));
    // The next frame starts afresh. trimmed_ goes back to true because a frame without "trimmed"
    // is judged by its boxes alone.
    frame_ = TFrameRect{};
    seen_ = 0;
    trimmed_ = true;
  }

  // "direction" and "repeat" may be left out and keep their defaults. Whether from and to name
  // existing frames cannot be told yet, since "meta" may come before "frames"; TagCycle is given
  // the frame count later.
  void EndTag() {
    for (const auto& [bit, key] : {std::pair{1u, "name"}, {2u, "from"}, {4u, "to"}})
      if ((tagSeen_ & bit) == 0) Fail(TagWhere() + " has no \"" + key + "\"");
    list_.Tags.push_back(std::move(tag_));
    // The next entry may be no object at all, and TagWhere would then show this tag's name for it.
    tagName_.reset();
  }

  // Two frames of one name, the first such pair in the file's order.
  void RefuseDuplicateNames() const {
    // Sorts places instead of frames, so the list keeps its order. Equal names end up side by
    // side, lower place first, and comparing neighbours is enough.
    const std::vector<TFrameRect>& frames = list_.Frames;
    std::vector<std::uint32_t> order(frames.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return frames[a].Name != frames[b].Name ? frames[a].Name < frames[b].Name : a < b;
    });
    // The later frame of a pair has a place of at least 1, so 0 in second can mean that none was
    // found.
    std::size_t first = 0, second = 0;
    for (std::size_t k = 1; k < order.size(); ++k) {
      const TFrameRect& a = frames[order[k - 1]];
      const TFrameRect& b = frames[order[k]];
      // Frames without a name may repeat.
      if (a.Name.empty() || a.Name != b.Name) continue;
      // Keeps the pair whose later frame comes first. Names A, B, B, A give the pairs 0,3 and 1,2,
      // and frames 1 and 2 are reported.
      if (second == 0 || order[k] < second) {
        first = order[k - 1];
        second = order[k];
      }
    }
    if (second != 0)
      Fail("frames " + FrameLabel(frames[first], first) + " and " +
           FrameLabel(frames[second], second) + " have the same name");
  }

  std::string file_;
  std::uint64_t maxFrames_;
  TFrameList list_;
  std::vector<TLevel> levels_;
  std::size_t skip_ = 0;  // depth within what is skipped
  // Tells a file without "frames" from one whose "frames" is empty, which Finish words
  // differently.
  bool sawFrames_ = false;
  // Shared by the three number events, each of which sets it just before Number reads it.
  TNumber number_;

  // The frame being read.
  TFrameRect frame_;
  std::string frameName_;  // the key of the next frame of an object of frames
  std::uint32_t seen_ = 0;
  bool trimmed_ = true;
  TBox box_ = TBox::Frame;
  std::uint32_t boxSeen_ = 0;
  // Indexed x, y, w, h, like the two below. They are not cleared between frames and are read only
  // where seen_ says the box came with this one.
  std::int32_t frameBox_[4] = {};
  std::int32_t trimBox_[4] = {};
  std::int32_t sourceBox_[4] = {};
  double pivot_[2] = {};

  // The tag being read.
  TAnimationTag tag_;
  // Optional, because an empty name is still a name given.
  std::optional<std::string> tagName_;
  std::uint32_t tagSeen_ = 0;
};

// A file's characters a piece at a time, as the parser takes them: an input
// iterator over a shared buffer, equal to the end once the file is read.
class TFilePieces {
 public:
  TFilePieces(TInputFile& file, const std::string& fileName)
      : file_(file), fileName_(fileName), buffer_(kPiece) {
    // Reads the first piece at once, so AtEnd and Current can be asked before any Advance. An
    // empty file is at its end from the start.
    Fill();
  }
  // True only after a read that brought nothing, since Advance refills as soon as a piece is used
  // up.
  bool AtEnd() const { return next_ == held_; }
  char Current() const { return buffer_[next_]; }
  // Not to be called at the end: next_ would step past held_ and AtEnd would turn false.
  void Advance() {
    if (++next_ == held_) Fill();
  }

 private:
  void Fill() {
    next_ = 0;
    held_ = file_.Read(buffer_.data(), buffer_.size());
    // Counts what was read, so the limit holds whatever size the file reported. Exactly 64 MiB
    // passes, one byte more does not.
    read_ += held_;
    if (read_ > kMostListBytes)
      throw TConvertError(fileName_ + ": " + TInputTooLarge(kMostListBytes).what());
  }

  // The file and the name are held by reference and must outlive this object, as they do in
  // ReadFrameList.
  TInputFile& file_;
  const std::string& fileName_;
  std::vector<char> buffer_;
  std::size_t next_ = 0;
  std::size_t held_ = 0;
  std::uint64_t read_ = 0;
};

// Holds just a pointer to the shared pieces, so moving one copy moves them all. The input can be
// gone through once.
class TPieceIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  TPieceIterator() = default;
  explicit TPieceIterator(TFilePieces* pieces) : pieces_(pieces) {}
  char operator*() const { return pieces_->Current(); }
  TPieceIterator& operator++() {
    pieces_->Advance();
    return *this;
  }
  TPieceIterator operator++(int) {
    TPieceIterator before = *this;
    pieces_->Advance();
    return before;
  }
  // Only the end is told apart.
  bool operator==(const TPieceIterator& other) const { return AtEnd() == other.AtEnd(); }

 private:
  // A default-made iterator has no pieces and stands for the end, so comparing with it asks
  // whether the file is used up.
  bool AtEnd() const { return pieces_ == nullptr || pieces_->AtEnd(); }
  TFilePieces* pieces_ = nullptr;
};

}  // namespace

// Place 3 gives 3 for a frame without a name, and 3 ("walk") for one named walk.
std::string FrameLabel(const TFrameRect& frame, std::size_t place) {
  std::string label = std::to_string(place);
  if (!frame.Name.empty()) label += " (\"" + EscapedText(frame.Name) + "\")";
  return label;
}

TFrameList ParseFrameList(std::string_view json, const std::string& fileName,
                          std::uint64_t maxFrames) {
  TListReader reader(fileName, maxFrames);
  // The result is not looked at, because each handler either returns true or throws, parse_error
  // included.
  TJson::sax_parse(json.begin(), json.end(), &reader);
  return reader.Finish();
}

TFrameList ReadFrameList(const std::string& fileName, std::uint64_t maxFrames) {
  try {
    TInputFile file(fileName);
    // Spares reading a file already known to be too large.
    if (file.Size() > kMostListBytes) throw TInputTooLarge(kMostListBytes);
    TFilePieces pieces(file, fileName);
    TListReader reader(fileName, maxFrames);
    // Events come while pieces are still being read, so a list the reader refuses is given up
    // without reading the rest of the file.
    TJson::sax_parse(TPieceIterator(&pieces), TPieceIterator(), &reader);
    return reader.Finish();
  } catch (const TInputError& e) {
    // Only input errors get the name added here; the reader's own TConvertError already carries it
    // and passes by this handler.
    throw TConvertError(fileName + ": " + e.what());
  }
}

// Gives one cycle of the tag as places in list.Frames. An unknown tag and a tag that TagCycle
// refuses both leave as a TConvertError with the file's name.
std::vector<std::size_t> TagFrameOrder(const TFrameList& list, std::string_view name,
                                       const std::string& fileName) {
  const TAnimationTag* tag = FindTag(list.Tags, name);
  if (tag == nullptr) throw TConvertError(fileName + ": " + NoSuchTag(list.Tags, name));
  try {
    std::vector<std::size_t> order;
    for (const std::int32_t frame : TagCycle(*tag, list.Frames.size()))
      order.push_back(static_cast<std::size_t>(frame));
    return order;
  } catch (const TTagError& e) {
    throw TConvertError(fileName + ": " + e.what());
  }
}

// Copies the frames in the tag's order, so the list stays as it was and a place that comes twice
// gives two equal entries.
std::vector<TFrameRect> TagFrames(const TFrameList& list, std::string_view name,
                                  const std::string& fileName) {
  std::vector<TFrameRect> frames;
  for (const std::size_t k : TagFrameOrder(list, name, fileName)) frames.push_back(list.Frames[k]);
  return frames;
}

}  // namespace sprconv

/*
 * Turns animation tags into the frame indexes to play and words the errors for tags that can't be
 * played or found. TagCycle checks the tag's range against the frame count before it builds any
 * list, then picks the order by direction. The direction names serve both ways: the lookup by name
 * compares against the same function that writes them. Names from tags are escaped before they
 * enter a message.
 */
#include "ase/animation_tags.h"

#include "text/utf8_text.h"

namespace sprconv {

std::string TagDirectionName(TTagDirection direction) {
  switch (direction) {
    case TTagDirection::Forward:
      return "forward";
    case TTagDirection::Reverse:
      return "reverse";
    case TTagDirection::PingPong:
      return "pingpong";
    case TTagDirection::PingPongReverse:
      return "pingpong_reverse";
  }
  return "direction " + std::to_string(static_cast<int>(direction));
}

bool TagDirectionOf(std::string_view name, TTagDirection& direction) {
  // An unmatched name, "direction 7" included, leaves the output argument untouched.
  for (const TTagDirection d : {TTagDirection::Forward, TTagDirection::Reverse,
                                TTagDirection::PingPong, TTagDirection::PingPongReverse})
    if (name == TagDirectionName(d)) {
      direction = d;
      return true;
    }
  return false;
}

std::vector<std::int32_t> TagCycle(const TAnimationTag& tag, std::size_t frameCount) {
  const std::string what = "tag \"" + EscapedText(tag.Name) + "\"";
  if (tag.From < 0 || tag.From > tag.To)
    throw TTagError(what + " runs from frame " + std::to_string(tag.From) + " to frame " +
                    std::to_string(tag.To) + ": no frame");
  // The cast relies on the check above: To is at least From, so not negative here. A frameCount of
  // 0 refuses every tag.
  if (static_cast<std::uint64_t>(tag.To) >= frameCount)
    throw TTagError(what + " runs from frame " + std::to_string(tag.From) + " to frame " +
                    std::to_string(tag.To) + ", but the animation has " +
                    std::to_string(frameCount) + (frameCount == 1 ? " frame" : " frames") +
                    " (from 0)");
  std::vector<std::int32_t> up, down;
  for (std::int32_t k = tag.From; k <= tag.To; ++k) up.push_back(k);
  down.assign(up.rbegin(), up.rend());
  // The way back leaves out both ends: they are shown by the way there.
  const auto back = [](const std::vector<std::int32_t>& there) {
    std::vector<std::int32_t> cycle = there;
    // Frames 2 to 5 give 2 3 4 5, then 4 3. Two frames have nothing between the ends, and for one
    // frame the iterators would cross.
    if (there.size() > 2) cycle.insert(cycle.end(), there.rbegin() + 1, there.rend() - 1);
    return cycle;
  };
  switch (tag.Direction) {
    case TTagDirection::Forward:
      return up;
    case TTagDirection::Reverse:
      return down;
    case TTagDirection::PingPong:
      return tag.Repeat == 1 ? up : back(up);
    case TTagDirection::PingPongReverse:
      return tag.Repeat == 1 ? down : back(down);
  }
  // Reached only by a number outside the four, such as 7: "plays in an unknown direction 7".
  throw TTagError(what + " plays in an unknown " + TagDirectionName(tag.Direction));
}

const TAnimationTag* FindTag(const std::vector<TAnimationTag>& tags, std::string_view name) {
  // With duplicate names the first wins; the pointer refers into tags.
  for (const TAnimationTag& tag : tags)
    if (tag.Name == name) return &tag;
  return nullptr;
}

std::string NoSuchTag(const std::vector<TAnimationTag>& tags, std::string_view name) {
  std::string known;
  // Appended piece by piece: GCC 12 reports a false -Wrestrict for
  // "literal" + std::string here.
  for (const TAnimationTag& t : tags) {
    if (!known.empty()) known += ", ";
    known.append("\"").append(EscapedText(t.Name)).append("\"");
  }
  std::string text = "no tag \"";
  text.append(EscapedText(name)).append("\"");
  // Empty only without tags, since even an unnamed one adds its quotes.
  if (known.empty()) return text.append(": it has no tags");
  return text.append("; its tags: ").append(known);
}

}  // namespace sprconv

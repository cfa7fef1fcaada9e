// Tags of an animation: a named run of frames and the way it plays, as
// Aseprite keeps them in its files and writes them into its frame lists.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sprconv {

// How a tag's frames play; the numbers are those of the file format. A file
// may hold another number (a later version's), kept as it is and refused
// only when the tag is played.
enum class TTagDirection : std::uint8_t {
  Forward = 0,
  Reverse = 1,
  PingPong = 2,
  PingPongReverse = 3,
};

struct TAnimationTag {
  std::string Name;
  std::int32_t From = 0;  // the first frame, from 0
  std::int32_t To = 0;    // the last frame, inclusive
  TTagDirection Direction = TTagDirection::Forward;
  // How often the tag plays: 0 not said (loops), 1 once (a ping-pong in one
  // direction only), N times.
  std::int32_t Repeat = 0;
};

// A tag that cannot be played: its frames lie outside the animation, or its
// direction is none of the four.
class TTagError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "forward", "reverse", "pingpong", "pingpong_reverse" (as frame lists
// write them), or "direction N" for another number.
std::string TagDirectionName(TTagDirection direction);
// The direction a frame list names, or false.
bool TagDirectionOf(std::string_view name, TTagDirection& direction);

// The frames (indexes from 0) one cycle of the tag's animation shows, in
// order, for an animation that loops: forward From..To; reverse To..From;
// ping-pong From..To and back without showing the turning frames twice
// (0 1 2 3 2 1, then 0 again as the cycle starts over), ping-pong reverse
// the same from To; a ping-pong that plays once (Repeat 1) goes one way
// only. Other repeat counts give the same cycle: a looping animation shows
// it again and again. Throws TTagError naming the tag when From > To, when
// To is not below frameCount, or for an unknown direction.
std::vector<std::int32_t> TagCycle(const TAnimationTag& tag, std::size_t frameCount);

// The tag of that name among tags (names compare as bytes), or null.
const TAnimationTag* FindTag(const std::vector<TAnimationTag>& tags, std::string_view name);
// What to say when FindTag finds none: 'no tag "run"; its tags: "idle",
// "walk"' or 'no tag "run": it has no tags', names escaped.
std::string NoSuchTag(const std::vector<TAnimationTag>& tags, std::string_view name);

}  // namespace sprconv

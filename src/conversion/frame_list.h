// Frame lists: the JSON files that pixel-art editors and sheet packers
// (Aseprite, TexturePacker and the tools that write their format) export
// beside a sheet, with each frame's rectangle, trimming, rotation, pivot and
// duration, and an editor's tags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ase/animation_tags.h"
#include "conversion/job_options.h"

namespace sprconv {

// Everything a frame list gives.
struct TFrameList {
  std::vector<TFrameRect> Frames;   // in the file's order
  std::vector<TAnimationTag> Tags;  // "meta": {"frameTags": [...]}
};

// The frames of a JSON text: {"frames": [{"filename": NAME, "frame": {"x",
// "y", "w", "h"}, ...}, ...]}, or "frames" as an object of frames by name
// (taken in the file's order). Of each frame also, where given: "duration"
// (milliseconds, else 0); "rotated": true for a frame stored turned 90°
// clockwise (the sheet holds it h pixels wide and w tall at x, y);
// "trimmed" with "spriteSourceSize": {"x", "y", "w", "h"} (where the frame's
// pixels lie in their untrimmed frame) and "sourceSize": {"w", "h"} (its
// size); "pivot": {"x", "y"}, fractions of that size. And the tags of
// "meta": {"frameTags": [{"name", "from", "to", "direction", "repeat"}]}.
// Everything else is skipped unread. The text is read as it comes, without
// a document of it in memory: what is kept is the frames and the tags.
// Throws TConvertError naming fileName and the frame (its place and its name,
// escaped) for bad JSON, a missing or wrong field (a number as it was written
// when it is no whole number or lies outside its range), two frames of one
// name (naming both), a trimmed rectangle outside its source size, more than
// maxFrames frames or no frame at all.
TFrameList ParseFrameList(std::string_view json, const std::string& fileName,
                          std::uint64_t maxFrames = kDefaultMaxFrames);

// The same for a file (a regular file of at most 64 MiB), read a piece at a
// time; messages name it as ShownPathText shows it.
TFrameList ReadFrameList(const std::filesystem::path& file,
                         std::uint64_t maxFrames = kDefaultMaxFrames);

// A frame in messages: its place from 0 and its name, escaped: 3 ("walk
// 3.png"), or 3 for a frame without a name.
std::string FrameLabel(const TFrameRect& frame, std::size_t place);

// The frames (indexes into list.Frames) of the tag of that name in the order
// one cycle of its animation shows them (TagCycle: forward, reverse,
// ping-pong, ping-pong reverse). Throws TConvertError naming fileName when
// no tag has that name (naming the tags there are) or the tag's frames are
// not in the list.
std::vector<std::size_t> TagFrameOrder(const TFrameList& list, std::string_view tag,
                                       const std::string& fileName);
// The same as the frames themselves, each with its name and duration: on a
// ping-pong's way back the same frames again.
std::vector<TFrameRect> TagFrames(const TFrameList& list, std::string_view tag,
                                  const std::string& fileName);

}  // namespace sprconv

// Sheets of frames: an image cut into sprites, each followed by its versions
// for QL screens, and the animation that numbers them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/convert_file.h"
#include "conversion/job_options.h"
#include "conversion/pixel_values.h"

namespace sprconv {

// One frame of a sheet: where it lies in the image and its place.
struct TFrame {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t Place = 0;    // in the sheet, left to right, then top to bottom, from 0
  std::uint8_t Version = 0;  // of an animation: the poll count up to which it shows; 0: still
};

// The frames of an image that become sprites, in sheet order: with a frame
// size, the cells of the grid (the fully transparent ones left out unless
// KeepEmpty), else the whole image. Checks what can be checked before any
// sprite is built: throws TConvertError when the image is not a whole number
// of frames (naming both sizes), when no frame is left, when there are more
// frames than MaxFrames, or when an animation of them would need more than
// the 255 polls of a cycle (naming both figures).
std::vector<TFrame> CutFrames(const TPngImage& png, const TJobOptions& options);

// One sprite of a file: the high-colour sprite of an image or of a frame,
// or a QL version of it.
struct TNamedSprite {
  std::string Name;        // the assembler name: NAME, NAME_3, NAME_3_ql4
  std::int32_t Frame = 0;  // the frame's place in the sheet (0 for a whole image)
  TSprite Sprite;
};

// The sprites of one frame: the high-colour sprite named baseName (a whole
// image) or baseName_N (N the frame's place), then its QL versions (named
// ..._ql4, ..._ql8), all with the same origin and the frame's version.
// Throws what BuildSprite and BuildQLSprite throw.
std::vector<TNamedSprite> BuildFrameSprites(const TPngImage& png, const TFrame& frame,
                                            const TJobOptions& options,
                                            const std::string& baseName);

// The sprites of every frame of an image in file order (CutFrames, then
// BuildFrameSprites for each): all of them at once, for tests and small
// sheets; the job builds and writes them one frame at a time.
std::vector<TNamedSprite> BuildMembers(const TPngImage& png, const TJobOptions& options,
                                       const std::string& baseName);

// The polls (50 a second) a frame of an animation shows for: the nearest to
// ms milliseconds, at least 1.
std::int32_t PollsForMilliseconds(std::int32_t ms);

}  // namespace sprconv

// Sheets of frames: an image cut into sprites of one size, and the chains
// that link sprites (versions for other screens, the frames of an animated
// pointer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/convert_file.h"
#include "conversion/pixel_values.h"

namespace sprconv {

// How a sheet is cut.
struct TFrameCut {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  bool KeepEmpty = false;  // also the frames that are fully transparent
};

// One sprite of a file: the high-colour sprite of an image or of a frame,
// or a QL version of it.
struct TNamedSprite {
  std::string Name;        // the assembler name: NAME, NAME_3, NAME_3_ql4
  std::int32_t Frame = 0;  // the frame's place in the sheet (0 for a whole image)
  TSprite Sprite;
};

// What goes into the members of one image besides the options.
struct TMemberPlan {
  TFrameCut Frames;             // Width 0: the whole image is one sprite
  bool Ql4 = false;             // follow each sprite by its QL mode 4 version
  bool Ql8 = false;             // and by its QL mode 8 version
  std::int32_t FramePolls = 0;  // > 0: an animated chain, this many polls a frame
};

// The sprites of a loaded image in file order: for each frame (left to
// right, then top to bottom; the empty ones left out unless KeepEmpty) or for
// the whole image, the high-colour sprite named baseName or baseName_N (N the
// frame's place in the sheet, from 0), then its QL versions (named
// ..._ql4, ..._ql8), all with the same origin. For an animated chain every
// member of frame k (from 1 in chain order) carries the version
// k x FramePolls. Throws TConvertError when the image is not a whole number
// of frames (naming both sizes), when no frame is left, or when an animation
// would need more than 255 polls; and what BuildSprite throws.
std::vector<TNamedSprite> BuildMembers(const TPngImage& png, const TConvertOptions& options,
                                       const TMemberPlan& plan, const std::string& baseName);

// The polls (50 a second) a frame of an animation shows for: the nearest to
// ms milliseconds, at least 1.
std::int32_t PollsForMilliseconds(std::int32_t ms);

}  // namespace sprconv

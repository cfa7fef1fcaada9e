// Sheets of frames: an image cut into sprites, each followed by its versions
// for QL screens, and the animation that numbers them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "conversion/job_options.h"
#include "conversion/pixel_values.h"
#include "conversion/sprite_builder.h"
#include "image/rgba_image.h"

namespace sprconv {

// One frame of a sheet: where it lies in the image and its place.
struct TFrame {
  // The top left corner in the image and the frame's pixels as shown (a
  // rotated frame takes Height x Width pixels of the image).
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  // In the sheet, from 0: left to right, then top to bottom (with the
  // plan's Columns, top to bottom, then left to right); in a list, its
  // place there.
  std::int32_t Place = 0;
  std::uint8_t Version = 0;  // of an animation: the poll count up to which it shows; 0: still
  // What a frame list says of a frame. Stored turned 90 degrees clockwise:
  // turned back.
  bool Rotated = false;
  // Trimmed: the pixels placed back at OffsetX, OffsetY into a transparent
  // sprite of CanvasWidth x CanvasHeight (0 x 0: the pixels alone).
  std::int32_t CanvasWidth = 0;
  std::int32_t CanvasHeight = 0;
  std::int32_t OffsetX = 0;
  std::int32_t OffsetY = 0;
  // The origin the frame's pivot gives, for the coordinates not given.
  bool HasPivot = false;
  std::int32_t PivotX = 0;
  std::int32_t PivotY = 0;

  // The sprite's size.
  std::int32_t SpriteWidth() const { return CanvasWidth > 0 ? CanvasWidth : Width; }
  std::int32_t SpriteHeight() const { return CanvasHeight > 0 ? CanvasHeight : Height; }
};

// The frames of an image that become sprites, in sheet order: with a frame
// size, the cells of the grid (within the plan's margin and spacing, row by
// row or column by column; the fully transparent ones left out unless
// KeepEmpty), with a frame list
// (options.Frames.Rects) its frames, each the size of its untrimmed frame
// (the trimmed pixels placed back where the list says, turned back when
// stored rotated), its origin from its pivot for the coordinates the options
// do not give; else the whole image. Checks what can be checked before any
// sprite is built: throws TConvertError when the image is not a whole number
// of frames (naming the sizes), when a listed rectangle lies outside the
// image or a pivot puts the origin outside the header's 16-bit words (naming
// the frame), when the plan's range goes past the last frame, when no frame
// is left, when there are more frames than MaxFrames, or when an animation of
// them would need more than the 255 polls of a cycle (naming both figures).
std::vector<TFrame> CutFrames(const TRgbaImage& image, const TJobOptions& options);

// The steps of CutFrames, for jobs of many images. The frames of one image
// without versions, not counted against MaxFrames. empty (may be null when
// only KeepEmpty or a frame list is used) says whether a frame is fully
// transparent; without it every cell is kept. When every frame is empty,
// the list is empty where allowNone (an image among others), else that is
// refused. places, when given, is set to the number of places looked at
// (the cells or listed frames, of the range where one is given).
std::vector<TFrame> FramesOf(std::int32_t width, std::int32_t height, const TJobOptions& options,
                             const std::function<bool(const TFrame&)>& empty,
                             bool allowNone = false, std::int64_t* places = nullptr);
// Whether a frame is fully transparent once the options' transparency
// applies.
bool IsEmptyFrame(const TRgbaImage& image, const TFrame& frame, const TConvertOptions& options);
// Throws TConvertError when more than MaxFrames frames come of an input
// (what says what they came of: "an image of 8 x 2 pixels").
void CheckFrameCount(std::uint64_t count, const TJobOptions& options, const std::string& what);
// The sprite pixels of frames.
std::uint64_t PixelsOf(const std::vector<TFrame>& frames);
// Throws TConvertError when the frames of an input, count of them, have
// more pixels together than the pixel limit: every frame an input makes
// counts against it, as the members of a chain do. all: they are all of its
// frames, not only the first.
void CheckFramePixels(std::uint64_t pixels, std::uint64_t count, const TJobOptions& options,
                      bool all = true);
// Throws TConvertError for an animation of count frames that needs cycle
// polls, more than the 255 of a cycle (perFrame as for AnimationVersions).
[[noreturn]] void RefuseCycle(std::size_t count, std::int64_t cycle, std::int32_t perFrame);
// The versions of an animation of frames shown for polls[k] polls each:
// cumulative, each at least 1. Throws TConvertError naming the frame count
// and the polls the cycle needs when that is more than 255; perFrame is the
// one figure all frames share, for the message, or 0.
std::vector<std::uint8_t> AnimationVersions(const std::vector<std::int32_t>& polls,
                                            std::int32_t perFrame = 0);
// The polls of frame k of count frames with the options' FramePolls (the
// last value repeats).
std::int32_t GivenPolls(const TJobOptions& options, std::size_t k);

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
// A frame list's pivot sets the origin's coordinates that the options do
// not give (Frames.OriginXGiven, OriginYGiven). Throws what BuildSprite and
// BuildQLSprite throw.
// Numbered: named baseName_N even for a whole image (the images of a joined
// file or of a GIF); else so only when the options cut a sheet.
std::vector<TNamedSprite> BuildFrameSprites(const TRgbaImage& image, const TFrame& frame,
                                            const TJobOptions& options,
                                            const std::string& baseName);
std::vector<TNamedSprite> BuildFrameSprites(const TRgbaImage& image, const TFrame& frame,
                                            const TJobOptions& options, const std::string& baseName,
                                            bool numbered);

// The polls (50 a second) a frame of an animation shows for: the nearest to
// ms milliseconds, at least 1.
std::int32_t PollsForMilliseconds(std::int32_t ms);

}  // namespace sprconv

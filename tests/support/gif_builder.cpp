/*
 * Encodes a recipe of palette and frames into GIF bytes in memory through giflib. The encoder
 * hands its output to Append, which adds it to the vector that BuildGif returns. Calls follow the
 * order of the format: version, screen, then for each frame its control extension, image
 * descriptor and rows, and at last the close. Check turns a giflib error into an exception, and
 * the owning pointer then closes the encoder.
 */
#include "gif_builder.h"

#include <gif_lib.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace sctest {
namespace {

int Append(GifFileType* gif, const GifByteType* data, int size) {
  // UserData is the vector's address passed to EGifOpen, so that vector must outlive the encoder.
  auto* out = static_cast<TBytes*>(gif->UserData);
  out->insert(out->end(), data, data + size);
  return size;
}

void Check(int status, const char* what) {
  if (status == GIF_ERROR) throw std::runtime_error(std::string("giflib failed: ") + what);
}

}  // namespace

TBytes BuildGif(const TGifRecipe& recipe) {
  TBytes bytes;
  int error = 0;
  struct TClose {
    void operator()(GifFileType* gif) const {
      int ignored = 0;
      EGifCloseFile(gif, &ignored);
    }
  };
  std::unique_ptr<GifFileType, TClose> owner(EGifOpen(&bytes, Append, &error));
  GifFileType* gif = owner.get();
  if (gif == nullptr) throw std::runtime_error("giflib cannot open an encoder");
  // Three palette bytes make one colour, so 12 bytes give 4 entries. giflib makes a map only for a
  // power of two.
  const int entries = static_cast<int>(recipe.Palette.size() / 3);
  std::vector<GifColorType> colours(static_cast<std::size_t>(entries));
  for (int i = 0; i < entries; ++i)
    colours[static_cast<std::size_t>(i)] = {recipe.Palette[std::size_t(i) * 3],
                                            recipe.Palette[std::size_t(i) * 3 + 1],
                                            recipe.Palette[std::size_t(i) * 3 + 2]};
  struct TFreeMap {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
  };
  const std::unique_ptr<ColorMapObject, TFreeMap> map(
      entries > 0 ? GifMakeMapObject(entries, colours.data()) : nullptr);
  EGifSetGifVersion(gif, true);
  Check(EGifPutScreenDesc(gif, recipe.Width, recipe.Height, 8, 0, map.get()), "screen");
  for (const TGifFrame& frame : recipe.Frames) {
    GraphicsControlBlock control{};
    control.DisposalMode = frame.Disposal;
    control.DelayTime = frame.Delay;
    control.TransparentColor = frame.Transparent;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    // A control extension applies to the image that follows it, so it goes before the descriptor.
    Check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension),
          "control");
    Check(EGifPutImageDesc(gif, frame.Left, frame.Top, frame.Width, frame.Height, frame.Interlaced,
                           nullptr),
          "image");
    auto row = [&](std::int32_t y) {
      // Row y is copied from Indices at y * Width, as EGifPutLine wants a pointer to non-const
      // pixels. Indices must hold Width * Height values.
      std::vector<GifPixelType> line(frame.Indices.begin() + std::ptrdiff_t(y) * frame.Width,
                                     frame.Indices.begin() + std::ptrdiff_t(y + 1) * frame.Width);
      Check(EGifPutLine(gif, line.data(), frame.Width), "line");
    };
    if (frame.Interlaced) {
      // giflib writes rows in the order given, so the four passes are made here: height 10 gives
      // 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
      constexpr std::int32_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (std::int32_t y = kStart[pass]; y < frame.Height; y += kStep[pass]) row(y);
    } else {
      for (std::int32_t y = 0; y < frame.Height; ++y) row(y);
    }
  }
  // release() keeps the deleter from closing the encoder a second time. Closing writes the end of
  // the GIF, so it must come before bytes is returned.
  Check(EGifCloseFile(owner.release(), &error), "close");
  return bytes;
}

}  // namespace sctest

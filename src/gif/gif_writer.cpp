/*
 * Encodes RGBA frames into a GIF through giflib and hands the bytes to a caller's sink as they are
 * produced. The constructor writes the screen and the loop extension, Add turns one frame into
 * palette indices with a colour table of its own and writes it, and Finish closes the file. giflib
 * calls back into TState::Write, which passes bytes to the sink and parks its exception; Check,
 * run after the giflib calls that write, rethrows it or reports giflib's own error. Finish comes
 * last, since it gives up the giflib handle that Add needs.
 */
#include "gif/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace sprconv {
namespace {

constexpr std::uint8_t kOpaqueFrom = 128;

// GifErrorString returns null for a code it does not know, so the number itself is reported then.
std::string Why(int error) {
  const char* text = GifErrorString(error);
  return text != nullptr ? text : "unknown error " + std::to_string(error);
}

}  // namespace

// giflib keeps this object's address as its UserData, so it must stay at one place on the heap for
// as long as Gif is open.
struct TGifWriter::TState {
  TGifSink Sink;
  // Null before EGifOpen succeeds and again once Finish has taken it, which tells the destructor
  // whether there is anything to close.
  GifFileType* Gif = nullptr;
  std::int32_t Width = 0, Height = 0;
  // The sink's exception, kept while giflib unwinds its call.
  std::exception_ptr SinkError;
  // One palette index a pixel, kept between frames so that its memory is reused.
  std::vector<GifByteType> Indices;

  // A file left unfinished is closed without passing on its last bytes.
  ~TState() {
    if (Gif != nullptr) {
      // With the sink empty, Write reports success and drops the bytes, so the closing call cannot
      // run the caller's code during destruction.
      Sink = nullptr;
      int error = 0;
      EGifCloseFile(Gif, &error);
    }
  }

  // Called by giflib's C code, which an exception must not pass through: it is stored and 0
  // returned, a short write that giflib takes as failure. Once one is stored, later pieces are
  // refused without calling the sink again.
  static int Write(GifFileType* gif, const GifByteType* data, int size) {
    auto* state = static_cast<TState*>(gif->UserData);
    if (state->SinkError) return 0;
    if (!state->Sink) return size;
    try {
      state->Sink(std::span<const std::uint8_t>(data, static_cast<std::size_t>(std::max(size, 0))));
    } catch (...) {
      state->SinkError = std::current_exception();
      return 0;
    }
    return size;
  }

  // The sink's exception goes first, whatever the status says, because giflib's error would only
  // be its consequence. It stays stored, so later checks throw it again.
  void Check(int status, const char* what) {
    if (SinkError) std::rethrow_exception(SinkError);
    if (status == GIF_ERROR)
      throw TGifError(std::string("cannot write the GIF ") + what + ": " + Why(Gif->Error));
  }
};

TGifWriter::TGifWriter(std::int32_t width, std::int32_t height, TGifSink sink, bool loop)
    : state_(std::make_unique<TState>()) {
  // Tested before giflib is opened, so a refused size sends nothing to the sink.
  if (width < 1 || height < 1 || width > 65535 || height > 65535)
    throw TGifError("a GIF screen of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels: a GIF holds 1 to 65535 pixels each way");
  TState& s = *state_;
  s.Sink = std::move(sink);
  s.Width = width;
  s.Height = height;
  int error = 0;
  s.Gif = EGifOpen(&s, TState::Write, &error);
  if (s.Gif == nullptr) throw TGifError("cannot start a GIF: " + Why(error));
  // The version has to be set before the screen descriptor, since that call writes the signature;
  // the extensions used here belong to GIF89a.
  EGifSetGifVersion(s.Gif, true);
  // No global colour table: each frame brings its own.
  s.Check(EGifPutScreenDesc(s.Gif, width, height, 8, 0, nullptr), "screen");
  if (loop) {
    // NETSCAPE2.0, sub-block 1: the loop count, 0 for ever.
    static const GifByteType kName[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType kLoop[] = {1, 0, 0};
    s.Check(EGifPutExtensionLeader(s.Gif, APPLICATION_EXT_FUNC_CODE), "loop extension");
    s.Check(EGifPutExtensionBlock(s.Gif, sizeof kName, kName), "loop extension");
    s.Check(EGifPutExtensionBlock(s.Gif, sizeof kLoop, kLoop), "loop extension");
    s.Check(EGifPutExtensionTrailer(s.Gif), "loop extension");
  }
}

TGifWriter::~TGifWriter() = default;

void TGifWriter::Add(std::span<const std::uint8_t> rgba, std::int32_t delay) {
  TState& s = *state_;
  const std::size_t pixels = std::size_t(s.Width) * std::size_t(s.Height);
  if (rgba.size() != pixels * 4)
    throw std::invalid_argument("a GIF frame of " + std::to_string(rgba.size()) +
                                " bytes for a screen of " + std::to_string(pixels) + " pixels");
  // Transparent pixels keep stale values here until the table's size, and with it their index, is
  // known.
  s.Indices.resize(pixels);

  // The frame's colours, exactly when there are few enough.
  std::vector<GifColorType> colours;
  std::unordered_map<std::uint32_t, GifByteType> indexOf;
  bool exact = true;
  bool transparent = false;
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = rgba.data() + i * 4;
    if (p[3] < kOpaqueFrom) {
      transparent = true;
      continue;
    }
    // Alpha is left out of the key, so pixels of alpha 200 and 255 with the same colour share one
    // entry; R 1, G 2, B 3 gives 0x010203.
    const std::uint32_t key = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    // The candidate index is the next free place in colours and is used only if the colour is new;
    // a known colour keeps the index it has.
    const auto [it, added] = indexOf.try_emplace(key, static_cast<GifByteType>(colours.size()));
    if (added) {
      // The 256th distinct colour ends the exact attempt. Stopping at 255 leaves index 255 free
      // for transparency, whether or not the frame turns out to need it.
      if (colours.size() == 255) {
        exact = false;
        break;
      }
      colours.push_back({p[0], p[1], p[2]});
    }
    s.Indices[i] = it->second;
  }
  // Getting here means 255 opaque colours were collected, so colours.front() exists.
  if (!exact) {
    // giflib's median cut over the opaque pixels' colours: a transparent
    // pixel is given the colour of the first opaque one, so that whatever
    // it holds takes no entry from them.
    const GifColorType opaque = colours.front();
    std::vector<GifByteType> red(pixels), green(pixels), blue(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
      const bool shown = rgba[i * 4 + 3] >= kOpaqueFrom;
      red[i] = shown ? rgba[i * 4] : opaque.Red;
      green[i] = shown ? rgba[i * 4 + 1] : opaque.Green;
      blue[i] = shown ? rgba[i * 4 + 2] : opaque.Blue;
    }
    int size = 255;
    colours.assign(256, {0, 0, 0});
    if (GifQuantizeBuffer(static_cast<unsigned>(s.Width), static_cast<unsigned>(s.Height), &size,
                          red.data(), green.data(), blue.data(), s.Indices.data(),
                          colours.data()) == GIF_ERROR)
      throw TGifError("cannot reduce a frame's colours for a GIF");
    // The table ends after the last entry the opaque pixels use; the next
    // one is for the transparent pixels.
    std::size_t used = 1;
    // The first pass stopped early and may have missed transparent pixels further on, so the whole
    // frame is looked at again.
    transparent = false;
    for (std::size_t i = 0; i < pixels; ++i) {
      if (rgba[i * 4 + 3] < kOpaqueFrom)
        transparent = true;
      else
        used = std::max<std::size_t>(used, std::size_t{s.Indices[i]} + 1);
    }
    colours.resize(std::min<std::size_t>(used, 255));
  }
  // Transparency takes the entry just past the colours: with 3 colours it is index 3 and the table
  // has 4 entries, with 4 colours it is index 4 and the table is padded to 8.
  const int transparentIndex =
      transparent ? static_cast<int>(colours.size()) : NO_TRANSPARENT_COLOR;
  if (transparent) {
    for (std::size_t i = 0; i < pixels; ++i)
      if (rgba[i * 4 + 3] < kOpaqueFrom) s.Indices[i] = static_cast<GifByteType>(transparentIndex);
    colours.push_back({0, 0, 0});
  }
  // A colour table holds a power of two entries, at least two.
  std::size_t entries = 2;
  while (entries < colours.size()) entries *= 2;
  colours.resize(entries, {0, 0, 0});

  struct TFreeMap {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
  };
  // GifMakeMapObject copies the colours and returns null for a count that is not a power of two.
  // EGifPutImageDesc takes a copy in turn, so this map is freed here on every way out.
  const std::unique_ptr<ColorMapObject, TFreeMap> map(
      GifMakeMapObject(static_cast<int>(entries), colours.data()));
  if (!map) throw TGifError("cannot make a GIF colour table");

  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_BACKGROUND;
  // The field is 16 bits wide: a delay of -5 is written as 0, one of 70000 as 65535.
  control.DelayTime = std::clamp(delay, 0, 65535);
  control.TransparentColor = transparentIndex;
  GifByteType extension[4];
  const std::size_t length = EGifGCBToExtension(&control, extension);
  // The control block applies to the image that follows it, so it must be written before the image
  // descriptor.
  s.Check(EGifPutExtension(s.Gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension),
          "frame's timing");
  s.Check(EGifPutImageDesc(s.Gif, 0, 0, s.Width, s.Height, false, map.get()), "frame");
  // Rows are checked one by one, so a failing sink stops the frame at the row where it shows.
  for (std::int32_t y = 0; y < s.Height; ++y)
    s.Check(EGifPutLine(s.Gif, s.Indices.data() + std::size_t(y) * std::size_t(s.Width), s.Width),
            "frame's pixels");
}

void TGifWriter::Finish() {
  TState& s = *state_;
  int error = 0;
  GifFileType* gif = s.Gif;
  // Cleared before the close, so that neither a failure below nor the destructor closes the handle
  // a second time. The error is read from the local variable because the handle is gone by then.
  s.Gif = nullptr;  // freed by EGifCloseFile whatever it returns
  const int status = EGifCloseFile(gif, &error);
  if (s.SinkError) std::rethrow_exception(s.SinkError);
  if (status == GIF_ERROR) throw TGifError("cannot finish the GIF: " + Why(error));
}

std::vector<std::uint8_t> EncodeRgbaGif(std::int32_t width, std::int32_t height,
                                        const std::vector<std::vector<std::uint8_t>>& frames,
                                        const std::vector<std::int32_t>& delays) {
  std::vector<std::uint8_t> bytes;
  // The sink refers to bytes, which is declared first and so outlives the writer. A single frame
  // gets no loop extension, and a frame without a matching delay gets 0.
  TGifWriter writer(
      width, height,
      [&](std::span<const std::uint8_t> piece) {
        bytes.insert(bytes.end(), piece.begin(), piece.end());
      },
      frames.size() > 1);
  for (std::size_t k = 0; k < frames.size(); ++k)
    writer.Add(frames[k], k < delays.size() ? delays[k] : 0);
  writer.Finish();
  return bytes;
}

}  // namespace sprconv

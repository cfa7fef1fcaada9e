#include "gif/gif_reader.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "io/input_file.h"

namespace sprconv {
namespace {

std::string Why(int error) {
  const char* text = GifErrorString(error);
  return text != nullptr ? text : "unknown error " + std::to_string(error);
}

constexpr int kDisposePrevious = DISPOSE_PREVIOUS;
constexpr int kDisposeBackground = DISPOSE_BACKGROUND;

// A rectangle of the screen, the edges cut to it: columns [Left, Right),
// rows [Top, Bottom).
struct TRect {
  std::size_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  std::size_t Width() const { return Right - Left; }
  std::size_t Height() const { return Bottom - Top; }
};

}  // namespace

bool IsGifName(const std::filesystem::path& path) {
  std::string ending = path.extension().string();
  // tolower is undefined for negative values, which a plain char can have, hence the unsigned
  // cast.
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ending == ".gif" && path.stem() != "";
}

std::int32_t GifFrameMilliseconds(std::int32_t delay) {
  // Delays of 0 and 1 both give 100 ms, while 2 gives 20 ms.
  return (delay < 2 ? 10 : delay) * 10;
}

struct TGifReader::TState {
  explicit TState(TInputFile input) : Input(std::move(input)) {
    // A small file is read whole at once; a large one in pieces of 64 KiB
    // (giflib asks for a few bytes at a time).
    constexpr std::size_t kPiece = std::size_t{1} << 16;
    Capacity = static_cast<std::size_t>(std::clamp<std::uint64_t>(Input.Size(), 4096, kPiece));
    Buffer = std::make_unique_for_overwrite<std::uint8_t[]>(Capacity);
  }
  ~TState() {
    if (Gif != nullptr) {
      int error = 0;
      DGifCloseFile(Gif, &error);
    }
  }

  TInputFile Input;
  // Bytes read ahead and not yet handed to giflib: [Next, End) of Buffer.
  std::unique_ptr<std::uint8_t[]> Buffer;
  std::size_t Capacity = 0, Next = 0, End = 0;
  GifFileType* Gif = nullptr;
  std::int32_t Width = 0, Height = 0;
  // The screen is the caller's (Next): where the last frame left it.
  const std::uint8_t* Shown = nullptr;
  // What the last frame shown asks to be done before the next one, where it
  // lay on the screen, and, to restore, what lay there before it.
  int Disposal = DISPOSAL_UNSPECIFIED;
  TRect Last;
  std::vector<std::uint8_t> Saved;
  std::vector<GifByteType> Line;
  bool Ended = false;

  // giflib's reads, served from the buffer; large ones go straight on.
  // Nothing may be thrown through giflib: a failure is a short read.
  static int Read(GifFileType* gif, GifByteType* out, int size) noexcept {
    auto& s = *static_cast<TState*>(gif->UserData);
    std::size_t length = static_cast<std::size_t>(std::max(size, 0)), done = 0;
    try {
      while (done < length) {
        if (s.Next == s.End) {
          if (length - done >= s.Capacity) {
            const std::size_t n = s.Input.Read(out + done, length - done);
            if (n == 0) break;
            done += n;
            continue;
          }
          s.Next = 0;
          s.End = s.Input.Read(s.Buffer.get(), s.Capacity);
          if (s.End == 0) break;
        }
        const std::size_t k = std::min(length - done, s.End - s.Next);
        std::memcpy(out + done, s.Buffer.get() + s.Next, k);
        s.Next += k;
        done += k;
      }
    } catch (const std::exception&) {
      // seen by giflib as a short read
    }
    return static_cast<int>(done);
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw TGifError(what + ": " + Why(Gif->Error));
  }

  // The extensions and descriptor up to the next image: false at the end.
  bool NextImage(GraphicsControlBlock& control) {
    // Cleared for each image, so that a frame without a graphics control block does not inherit
    // the delay, transparency or disposal of an earlier one.
    control = {};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    // Ended outlasts the call: asking again after the last frame returns false without reading
    // past the terminator.
    while (!Ended) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(Gif, &type) == GIF_ERROR) Fail("damaged GIF");
      if (type == TERMINATE_RECORD_TYPE) {
        Ended = true;
        break;
      }
      if (type == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(Gif, &code, &block) == GIF_ERROR) Fail("damaged GIF extension");
        // block[0] is the length of the block, and its data starts one byte later.
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
          DGifExtensionToGCB(block[0], block + 1, &control);
        // The rest of the extension has to be read out, or the next record type would be taken
        // from the middle of it.
        while (block != nullptr)
          if (DGifGetExtensionNext(Gif, &block) == GIF_ERROR) Fail("damaged GIF extension");
        continue;
      }
      if (type == IMAGE_DESC_RECORD_TYPE) {
        if (DGifGetImageDesc(Gif) == GIF_ERROR) Fail("damaged GIF image descriptor");
        // Every frame counts against the limit of the screen: a frame larger
        // than the screen is cut to it, but its data is still read.
        const GifImageDesc& d = Gif->Image;
        // Areas are compared, not sides: on a screen of 100 x 100 a frame of 200 x 50 passes and
        // one of 101 x 100 does not. This also bounds the index buffer that Next allocates.
        if (d.Width <= 0 || d.Height <= 0 ||
            std::uint64_t(d.Width) * std::uint64_t(d.Height) > std::uint64_t(Width) * Height)
          throw TGifError("a GIF frame of " + std::to_string(d.Width) + " x " +
                          std::to_string(d.Height) + " pixels does not fit its screen of " +
                          std::to_string(Width) + " x " + std::to_string(Height) + " pixels");
        return true;
      }
      Fail("damaged GIF");
    }
    return false;
  }

  // Call only after NextImage has returned true. It fetches the compressed blocks as they are, up
  // to the null block that ends them.
  void SkipData() {
    int size = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(Gif, &size, &block) == GIF_ERROR) Fail("damaged GIF image data");
    while (block != nullptr)
      if (DGifGetCodeNext(Gif, &block) == GIF_ERROR) Fail("damaged GIF image data");
  }

  // The part of the frame d on the screen.
  TRect OnScreen(const GifImageDesc& d) const {
    auto cut = [](std::int64_t v, std::int32_t most) {
      return static_cast<std::size_t>(std::clamp<std::int64_t>(v, 0, most));
    };
    TRect r{cut(d.Left, Width), cut(d.Top, Height), cut(std::int64_t{d.Left} + d.Width, Width),
            cut(std::int64_t{d.Top} + d.Height, Height)};
    return r;
  }

  std::size_t At(std::size_t x, std::size_t y) const { return (y * std::size_t(Width) + x) * 4; }

  // Before the next frame: what the last one asked for, within its
  // rectangle (the only part of the screen it changed).
  void Dispose(std::uint8_t* screen) {
    const std::size_t bytes = Last.Width() * 4;
    if (bytes == 0) return;  // a frame wholly off the screen changed nothing
    if (Disposal == kDisposePrevious) {
      for (std::size_t y = Last.Top; y < Last.Bottom; ++y)
        std::memcpy(screen + At(Last.Left, y), Saved.data() + (y - Last.Top) * bytes, bytes);
    } else if (Disposal == kDisposeBackground) {
      for (std::size_t y = Last.Top; y < Last.Bottom; ++y)
        std::memset(screen + At(Last.Left, y), 0, bytes);
    }
  }

  void Save(const std::uint8_t* screen, const TRect& r) {
    const std::size_t bytes = r.Width() * 4;
    Saved.resize(bytes * r.Height());
    if (bytes == 0) return;  // nothing of the frame on the screen: no data to save
    for (std::size_t y = r.Top; y < r.Bottom; ++y)
      std::memcpy(Saved.data() + (y - r.Top) * bytes, screen + At(r.Left, y), bytes);
  }
};

namespace {

TInputFile Opened(const std::filesystem::path& path) {
  try {
    return TInputFile(path);
  } catch (const TInputError& e) {
    throw TGifError(e.what());
  }
}

}  // namespace

TGifReader::TGifReader(const std::filesystem::path& path, std::uint64_t maxPixels)
    : TGifReader(Opened(path), maxPixels) {}

TGifReader::TGifReader(TInputFile file, std::uint64_t maxPixels)
    : state_(std::make_unique<TState>(std::move(file))) {
  int error = 0;
  state_->Gif = DGifOpen(state_.get(), &TState::Read, &error);
  if (state_->Gif == nullptr) throw TGifError("not a GIF file: " + Why(error));
  const GifFileType* gif = state_->Gif;
  if (gif->SWidth <= 0 || gif->SHeight <= 0) throw TGifError("a GIF screen of no pixels");
  if (std::uint64_t(gif->SWidth) * std::uint64_t(gif->SHeight) > maxPixels)
    throw TGifTooLarge(std::uint64_t(gif->SWidth), std::uint64_t(gif->SHeight), maxPixels);
  state_->Width = gif->SWidth;
  state_->Height = gif->SHeight;
}

TGifReader::~TGifReader() = default;

std::int32_t TGifReader::Width() const {
  return state_->Width;
}

std::int32_t TGifReader::Height() const {
  return state_->Height;
}

TFileVersion TGifReader::FileVersion() const {
  return state_->Input.Now();
}

bool TGifReader::Skip(TFrameInfo& info) {
  GraphicsControlBlock control;
  if (!state_->NextImage(control)) return false;
  state_->SkipData();
  info.Delay = control.DelayTime;
  return true;
}

bool TGifReader::Next(std::vector<std::uint8_t>& rgba, TFrameInfo& info) {
  TState& s = *state_;
  const std::size_t screenBytes = std::size_t(s.Width) * std::size_t(s.Height) * 4;
  if (s.Shown != nullptr && (rgba.data() != s.Shown || rgba.size() != screenBytes))
    throw std::logic_error("TGifReader::Next: the screen of the last frame must be handed back");
  GraphicsControlBlock control;
  if (!s.NextImage(control)) return false;
  info.Delay = control.DelayTime;
  const GifImageDesc d = s.Gif->Image;
  const ColorMapObject* colours = d.ColorMap != nullptr ? d.ColorMap : s.Gif->SColorMap;
  if (colours == nullptr) throw TGifError("a GIF frame without a colour table");

  if (s.Shown == nullptr) rgba.assign(screenBytes, 0);  // transparent at first
  std::uint8_t* screen = rgba.data();
  s.Shown = screen;
  s.Dispose(screen);
  const TRect on = s.OnScreen(d);
  if (control.DisposalMode == kDisposePrevious) s.Save(screen, on);
  s.Disposal = control.DisposalMode;
  s.Last = on;

  // The frame's colours as pixels; an index without a colour shows as
  // nothing.
  std::array<std::uint32_t, 256> pixels{};
  for (int i = 0; i < std::min(colours->ColorCount, 256); ++i) {
    const GifColorType& c = colours->Colors[i];
    const std::uint8_t bytes[4] = {c.Red, c.Green, c.Blue, 255};
    std::memcpy(&pixels[static_cast<std::size_t>(i)], bytes, 4);
  }
  const int transparent = control.TransparentColor;
  // Each row is drawn onto the screen as it is decoded, in the order the
  // file holds the rows (interlaced in four passes).
  // (A frame lies at 0 or right of it and below: only its right and bottom
  // can be cut.)
  s.Line.resize(static_cast<std::size_t>(d.Width));
  auto drawRow = [&](std::int32_t y) {
    if (DGifGetLine(s.Gif, s.Line.data(), d.Width) == GIF_ERROR) s.Fail("damaged GIF image data");
    const std::int64_t row = std::int64_t{d.Top} + y;
    if (row >= std::int64_t(on.Bottom) || on.Width() == 0) return;
    const GifByteType* index = s.Line.data();
    std::uint8_t* out = screen + s.At(on.Left, static_cast<std::size_t>(row));
    for (std::size_t x = 0; x < on.Width(); ++x, out += 4)
      if (index[x] != transparent) std::memcpy(out, &pixels[index[x]], 4);
  };
  if (d.Interlace) {
    constexpr std::int32_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (std::int32_t y = kStart[pass]; y < d.Height; y += kStep[pass]) drawRow(y);
  } else {
    for (std::int32_t y = 0; y < d.Height; ++y) drawRow(y);
  }
  return true;
}

}  // namespace sprconv

namespace sprconv {

bool TGifReader::Next(TRgbaImage& image, TFrameInfo& info) {
  std::vector<std::uint8_t> pixels = image.TakePixels();
  if (!Next(pixels, info)) return false;
  TImageInfo frame;
  frame.Width = Width();
  frame.Height = Height();
  image.Assign(std::move(pixels), frame);
  return true;
}

}  // namespace sprconv

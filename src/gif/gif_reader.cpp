#include "gif/gif_reader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>

#include "io/input_file.h"

namespace sprconv {
namespace {

int ReadInput(GifFileType* gif, GifByteType* out, int size) {
  auto* input = static_cast<TInputFile*>(gif->UserData);
  try {
    return static_cast<int>(input->ReadFully(out, static_cast<std::size_t>(std::max(size, 0))));
  } catch (const std::exception&) {
    return 0;  // seen by giflib as a short read
  }
}

std::string Why(int error) {
  const char* text = GifErrorString(error);
  return text != nullptr ? text : "unknown error " + std::to_string(error);
}

constexpr int kDisposePrevious = DISPOSE_PREVIOUS;
constexpr int kDisposeBackground = DISPOSE_BACKGROUND;

}  // namespace

bool IsGifName(const std::filesystem::path& path) {
  std::string ending = path.extension().string();
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ending == ".gif" && path.stem() != "";
}

std::int32_t GifFrameMilliseconds(std::int32_t delay) {
  return (delay < 2 ? 10 : delay) * 10;
}

struct TGifReader::TState {
  explicit TState(const std::filesystem::path& path) : Input(path) {}
  ~TState() {
    if (Gif != nullptr) {
      int error = 0;
      DGifCloseFile(Gif, &error);
    }
  }

  TInputFile Input;
  GifFileType* Gif = nullptr;
  std::int32_t Width = 0, Height = 0;
  std::vector<std::uint8_t> Screen;  // RGBA, what the frames so far leave
  std::vector<std::uint8_t> Saved;   // the screen before a frame to be restored
  std::vector<GifByteType> Line;
  // What the last frame shown asks to be done before the next one.
  int Disposal = DISPOSAL_UNSPECIFIED;
  GifImageDesc Last{};
  bool Ended = false;

  [[noreturn]] void Fail(const std::string& what) const {
    throw TGifError(what + ": " + Why(Gif->Error));
  }

  // The extensions and descriptor up to the next image: false at the end.
  bool NextImage(GraphicsControlBlock& control) {
    control = {};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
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
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
          DGifExtensionToGCB(block[0], block + 1, &control);
        while (block != nullptr)
          if (DGifGetExtensionNext(Gif, &block) == GIF_ERROR) Fail("damaged GIF extension");
        continue;
      }
      if (type == IMAGE_DESC_RECORD_TYPE) {
        if (DGifGetImageDesc(Gif) == GIF_ERROR) Fail("damaged GIF image descriptor");
        // Every frame counts against the limit of the screen: a frame larger
        // than the screen is cut to it, but its data is still read.
        const GifImageDesc& d = Gif->Image;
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

  void SkipData() {
    int size = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(Gif, &size, &block) == GIF_ERROR) Fail("damaged GIF image data");
    while (block != nullptr)
      if (DGifGetCodeNext(Gif, &block) == GIF_ERROR) Fail("damaged GIF image data");
  }

  // Before the next frame: what the last one asked for.
  void Dispose() {
    if (Disposal == kDisposePrevious && !Saved.empty()) {
      Screen = Saved;
    } else if (Disposal == kDisposeBackground) {
      ForEachOnScreen(Last, [&](std::int32_t, std::int32_t, std::size_t at) {
        std::memset(Screen.data() + at, 0, 4);
      });
    }
  }

  template <typename F>
  void ForEachOnScreen(const GifImageDesc& d, F&& f) const {
    for (std::int32_t y = std::max(0, d.Top); y < std::min(Height, d.Top + d.Height); ++y)
      for (std::int32_t x = std::max(0, d.Left); x < std::min(Width, d.Left + d.Width); ++x)
        f(x - d.Left, y - d.Top, (std::size_t(y) * std::size_t(Width) + std::size_t(x)) * 4);
  }
};

TGifReader::TGifReader(const std::filesystem::path& path, std::uint64_t maxPixels) {
  try {
    state_ = std::make_unique<TState>(path);
  } catch (const TInputError& e) {
    throw TGifError(e.what());
  }
  int error = 0;
  state_->Gif = DGifOpen(&state_->Input, ReadInput, &error);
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

bool TGifReader::Skip(TFrameInfo& info) {
  GraphicsControlBlock control;
  if (!state_->NextImage(control)) return false;
  state_->SkipData();
  info.Delay = control.DelayTime;
  return true;
}

bool TGifReader::Next(std::vector<std::uint8_t>& rgba, TFrameInfo& info) {
  TState& s = *state_;
  GraphicsControlBlock control;
  if (!s.NextImage(control)) return false;
  info.Delay = control.DelayTime;
  const GifImageDesc d = s.Gif->Image;
  const ColorMapObject* colours = d.ColorMap != nullptr ? d.ColorMap : s.Gif->SColorMap;
  if (colours == nullptr) throw TGifError("a GIF frame without a colour table");

  if (s.Screen.empty()) s.Screen.assign(std::size_t(s.Width) * std::size_t(s.Height) * 4, 0);
  s.Dispose();
  if (control.DisposalMode == kDisposePrevious) s.Saved = s.Screen;
  s.Disposal = control.DisposalMode;
  s.Last = d;

  // The frame's indices, rows in their order on the screen.
  std::vector<GifByteType> indices(std::size_t(d.Width) * std::size_t(d.Height));
  auto readRow = [&](std::int32_t y) {
    if (DGifGetLine(s.Gif, indices.data() + std::size_t(y) * std::size_t(d.Width), d.Width) ==
        GIF_ERROR)
      s.Fail("damaged GIF image data");
  };
  if (d.Interlace) {
    constexpr std::int32_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (std::int32_t y = kStart[pass]; y < d.Height; y += kStep[pass]) readRow(y);
  } else {
    for (std::int32_t y = 0; y < d.Height; ++y) readRow(y);
  }
  s.ForEachOnScreen(d, [&](std::int32_t x, std::int32_t y, std::size_t at) {
    const int index = indices[std::size_t(y) * std::size_t(d.Width) + std::size_t(x)];
    if (index == control.TransparentColor) return;
    std::uint8_t* pixel = s.Screen.data() + at;
    if (index >= colours->ColorCount) {
      std::memset(pixel, 0, 4);  // no colour: shown as nothing
      return;
    }
    const GifColorType& c = colours->Colors[index];
    pixel[0] = c.Red;
    pixel[1] = c.Green;
    pixel[2] = c.Blue;
    pixel[3] = 255;
  });
  rgba = s.Screen;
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

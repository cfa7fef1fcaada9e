/*
 * Decodes a PNG or GIF file to RGBA, discards the picture and returns the number of pixels, which
 * gives a measure of decoding alone. For PNG, libspng pulls its bytes through TInput::Read, and
 * one row buffer is enough unless the file is interlaced. For GIF, each frame is composed onto a
 * full screen after the frame before it has been disposed of. Input that cannot be opened or
 * decoded ends in an exception, and the file is closed on that path too.
 */
#include "decode_floor.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <spng.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace scbench {
namespace {

struct TSpngCtxDeleter {
  void operator()(spng_ctx* ctx) const noexcept { spng_ctx_free(ctx); }
};

// The file read through a buffer of up to 64 KiB, the way the converter's
// row reader reads it, so that both pay the same for input.
struct TInput {
  int Fd = -1;
  std::vector<std::uint8_t> Buffer;
  // Bytes from Next up to End are read but not yet handed out; when the two are equal the buffer
  // is empty.
  std::size_t Next = 0, End = 0;

  ~TInput() {
    if (Fd >= 0) ::close(Fd);
  }
  // Called by libspng, which expects all length bytes or an error code. Buffered bytes go first;
  // what is left goes straight to the destination if it would fill the buffer. With 100 bytes left
  // in a 4096-byte buffer, a request for 5000 copies 100 and then reads up to 4900 directly.
  static int Read(spng_ctx*, void* user, void* data, std::size_t length) {
    auto& in = *static_cast<TInput*>(user);
    auto* out = static_cast<std::uint8_t*>(data);
    while (length > 0) {
      if (in.Next == in.End) {
        const bool direct = length >= in.Buffer.size();
        ssize_t n;
        do n = ::read(in.Fd, direct ? out : in.Buffer.data(), direct ? length : in.Buffer.size());
        while (n < 0 && errno == EINTR);
        // A file that ends in the middle of a request counts as end of file, even if part of the
        // request was filled.
        if (n <= 0) return n == 0 ? SPNG_IO_EOF : SPNG_IO_ERROR;
        if (direct) {
          out += n;
          length -= static_cast<std::size_t>(n);
          continue;
        }
        in.Next = 0;
        in.End = static_cast<std::size_t>(n);
      }
      const std::size_t k = std::min(length, in.End - in.Next);
      std::memcpy(out, in.Buffer.data() + in.Next, k);
      in.Next += k;
      out += k;
      length -= k;
    }
    return 0;
  }
};

void Check(int err, const std::filesystem::path& path) {
  if (err != 0) throw std::runtime_error(path.string() + ": " + spng_strerror(err));
}

}  // namespace

std::uint64_t DecodeFile(const std::filesystem::path& path) {
  TInput in;
  in.Fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in.Fd < 0) throw std::runtime_error(path.string() + ": cannot open");
  struct stat st {};
  const std::size_t size = ::fstat(in.Fd, &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
  // A 1000-byte file gets 4096 bytes and a 1 MB file 65536. If fstat fails the size counts as 0,
  // which gives the minimum.
  in.Buffer.resize(std::clamp(size, std::size_t{4096}, std::size_t{1} << 16));

  std::unique_ptr<spng_ctx, TSpngCtxDeleter> ctx(spng_ctx_new(0));
  if (!ctx) throw std::bad_alloc();
  Check(spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR), path);
  Check(spng_set_png_stream(ctx.get(), &TInput::Read, &in), path);
  spng_ihdr ihdr{};
  Check(spng_get_ihdr(ctx.get(), &ihdr), path);
  std::size_t imageSize = 0;
  Check(spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &imageSize), path);
  // Interlaced rows are spread over several passes, so this case decodes into a buffer for the
  // whole image.
  if (ihdr.interlace_method != 0) {
    const auto image = std::make_unique_for_overwrite<std::uint8_t[]>(imageSize);
    Check(spng_decode_image(ctx.get(), image.get(), imageSize, SPNG_FMT_RGBA8, 0), path);
  } else {
    // Only prepares for decoding, hence the null buffer; the rows come from the loop below.
    Check(spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_PROGRESSIVE), path);
    const auto row = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{ihdr.width} * 4);
    int err = 0;
    do err = spng_decode_row(ctx.get(), row.get(), std::size_t{ihdr.width} * 4);
    while (err == 0);
    // SPNG_EOI reports that the last row has been decoded, so it ends the loop without being an
    // error.
    if (err != SPNG_EOI) Check(err, path);
  }
  // Reads the chunks behind the image data as well, so damage there is also reported.
  Check(spng_decode_chunks(ctx.get()), path);
  return std::uint64_t{ihdr.width} * ihdr.height;
}

std::uint64_t DecodeGifFile(const std::filesystem::path& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) throw std::runtime_error(path.string() + ": not a GIF");
  struct TClose {
    GifFileType* Gif;
    ~TClose() {
      int ignored = 0;
      DGifCloseFile(Gif, &ignored);
    }
  } closer{gif};
  auto fail = [&] { throw std::runtime_error(path.string() + ": damaged GIF"); };
  const std::size_t width = static_cast<std::size_t>(gif->SWidth);
  const std::size_t height = static_cast<std::size_t>(gif->SHeight);
  std::vector<std::uint8_t> screen(width * height * 4, 0), saved;
  std::vector<GifByteType> line;
  GraphicsControlBlock control{};
  // Must be set by hand: the zeros from the initialiser would make index 0 transparent.
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  int lastDisposal = DISPOSAL_UNSPECIFIED;
  std::size_t left = 0, top = 0, right = 0, bottom = 0;  // the last frame on the screen
  std::uint64_t pixels = 0;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) fail();
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) fail();
      // The first byte of a block is its length, and the control data takes four bytes after it.
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
        DGifExtensionToGCB(block[0], block + 1, &control);
      // An extension has to be read to its last block, or the next record type would be taken from
      // the middle of it.
      while (block != nullptr)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) fail();
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) == GIF_ERROR) fail();
    const GifImageDesc d = gif->Image;
    const ColorMapObject* colours = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
    if (colours == nullptr) fail();
    // What the frame before asked for.
    for (std::size_t y = top; y < bottom; ++y) {
      std::uint8_t* row = screen.data() + (y * width + left) * 4;
      const std::size_t bytes = (right - left) * 4;
      if (lastDisposal == DISPOSE_BACKGROUND) std::memset(row, 0, bytes);
      if (lastDisposal == DISPOSE_PREVIOUS)
        std::memcpy(row, saved.data() + (y - top) * bytes, bytes);
    }
    // Clips the frame to the screen: Left 10 and Width 20 on a screen 16 wide give columns 10 to
    // 16, the end excluded.
    left = std::min<std::size_t>(static_cast<std::size_t>(std::max(d.Left, 0)), width);
    top = std::min<std::size_t>(static_cast<std::size_t>(std::max(d.Top, 0)), height);
    right = std::min<std::size_t>(static_cast<std::size_t>(std::max(d.Left + d.Width, 0)), width);
    bottom = std::min<std::size_t>(static_cast<std::size_t>(std::max(d.Top + d.Height, 0)), height);
    right = std::max(right, left);
    bottom = std::max(bottom, top);
    lastDisposal = control.DisposalMode;
    // Saves the area before the frame is drawn, packed without gaps, so that the next turn can put
    // it back.
    if (lastDisposal == DISPOSE_PREVIOUS) {
      saved.resize((right - left) * (bottom - top) * 4);
      for (std::size_t y = top; y < bottom; ++y)
        std::memcpy(saved.data() + (y - top) * (right - left) * 4,
                    screen.data() + (y * width + left) * 4, (right - left) * 4);
    }
    line.resize(static_cast<std::size_t>(d.Width));
    // The line is decoded even if it falls outside the screen, because the rows come one after
    // another from a single stream.
    auto drawRow = [&](std::int64_t y) {
      if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) fail();
      const std::int64_t sy = d.Top + y;
      if (sy < 0 || sy >= static_cast<std::int64_t>(height)) return;
      for (std::size_t x = left; x < right; ++x) {
        const int index = line[x - static_cast<std::size_t>(d.Left)];
        if (index == control.TransparentColor) continue;
        std::uint8_t* p = screen.data() + (static_cast<std::size_t>(sy) * width + x) * 4;
        // An index beyond the colour table clears the pixel instead of reading past the table.
        if (index >= colours->ColorCount) {
          std::memset(p, 0, 4);
          continue;
        }
        const GifColorType& c = colours->Colors[index];
        p[0] = c.Red;
        p[1] = c.Green;
        p[2] = c.Blue;
        p[3] = 255;
      }
    };
    if (d.Interlace) {
      // The four passes of an interlaced GIF: with 10 rows they bring 0 and 8, then 4, then 2 and
      // 6, then the odd rows.
      constexpr std::int64_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (std::int64_t y = kStart[pass]; y < d.Height; y += kStep[pass]) drawRow(y);
    } else {
      for (std::int64_t y = 0; y < d.Height; ++y) drawRow(y);
    }
    // Counts the whole screen for each frame, however small its rectangle.
    pixels += width * height;
    // A control block holds for one image only, so the next frame must not inherit its
    // transparency or disposal.
    control = {};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
  }
  return pixels;
}

}  // namespace scbench

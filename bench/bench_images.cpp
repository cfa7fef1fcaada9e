/*
 * Builds reproducible test pictures and GIF animations in memory and writes them out through
 * libspng and giflib. The image makers fill a TImage's samples at once, while an animation stores
 * a row callback in each frame, and pixels are made only when WriteGif calls it. Random generators
 * are started afresh for each row or cell from a mix of its position and, where there is one, the
 * seed, so rows and cells can be made in any order with the same result. Both writers fill a
 * ".part" file beside the target and rename it after a successful close, so a failed write does
 * not replace an existing file.
 */
#include "bench_images.h"

#include <gif_lib.h>
#include <spng.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace scbench {
namespace {

// splitmix64: small, fast and the same on every platform.
std::uint64_t Mix(std::uint64_t x) {
  // The sums and products are meant to wrap modulo 2^64, as unsigned arithmetic does. Each step
  // can be undone, so two different inputs never give the same output.
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The state is a plain counter and Next hashes it. Generators started from neighbouring numbers
// would repeat each other one place shifted, so the callers pass their seed through Mix first.
class TRandom {
 public:
  explicit TRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() { return Mix(state_++); }
  // Uniform in [0, n).
  std::uint32_t Below(std::uint32_t n) {
    // Scales the high 32 bits by n instead of taking a remainder: for n = 7 and a high half of
    // 0x80000000 the product is 7 * 2^31, and the shift leaves 3. The product of two 32-bit values
    // cannot overflow 64 bits.
    return static_cast<std::uint32_t>((Next() >> 32) * n >> 32);
  }

 private:
  std::uint64_t state_;
};

// Clamps before the cast, because converting a double outside the target's range is undefined.
// Fractions are cut off, not rounded.
std::uint8_t Clamp8(double v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

// The smooth part of the photograph at (x, y): a sum of waves along the
// columns, the rows and both diagonals, one table each, so a pixel costs a
// few additions.
struct TPhotoPattern {
  // The three values of an entry belong to R, G and B. Down is constant along x + y and Up along x
  // - y, so each needs fewer than width + height entries.
  std::vector<std::array<double, 3>> Columns, Rows, Down, Up;

  TPhotoPattern(std::uint32_t width, std::uint32_t height) {
    Columns.resize(width);
    Rows.resize(height);
    Down.resize(std::size_t{width} + height);
    Up.resize(std::size_t{width} + height);
    for (std::uint32_t x = 0; x < width; ++x)
      Columns[x] = {45 * std::sin(x * 0.0021), 35 * std::sin(x * 0.0047 + 1.0),
                    30 * std::cos(x * 0.0013)};
    for (std::uint32_t y = 0; y < height; ++y)
      Rows[y] = {30 * std::cos(y * 0.0031), 40 * std::sin(y * 0.0017 + 2.0),
                 45 * std::sin(y * 0.0026 + 0.5)};
    for (std::size_t i = 0; i < Down.size(); ++i) {
      const double d = static_cast<double>(i);
      Down[i] = {25 * std::sin(d * 0.0061), 20 * std::cos(d * 0.0052), 25 * std::sin(d * 0.0009)};
      Up[i] = {15 * std::sin(d * 0.011 + 0.3), 20 * std::sin(d * 0.0073), 15 * std::cos(d * 0.019)};
    }
  }
  // The height must be the one given to the constructor, or the index into Up leaves its table.
  // The amplitudes add up to 115 in each channel, so the result stays within 13 to 243, and within
  // 7 to 249 with grain.
  double At(std::uint32_t x, std::uint32_t y, std::uint32_t height, int c) const {
    return 128 + Columns[x][c] + Rows[y][c] + Down[x + y][c] + Up[x + height - 1 - y][c];
  }
};

// Triangular noise of -6 to +6: grain like that of a photograph.
int Grain(TRandom& random) {
  return static_cast<int>(random.Below(7)) + static_cast<int>(random.Below(7)) - 6;
}

// Opaque inside an ellipse that touches the edges, fading to transparent
// towards the corners.
std::uint8_t Vignette(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  // Pixel centres are mapped to -1 to 1 on both axes, so d is 1 on the ellipse. Alpha is 255 up to
  // there, 127 at d = 1.125 and 0 from 1.25 on; a corner lies near 1.41.
  const double dx = (x + 0.5) / (width / 2.0) - 1;
  const double dy = (y + 0.5) / (height / 2.0) - 1;
  const double d = std::sqrt(dx * dx + dy * dy);
  return Clamp8((1.25 - d) / 0.25 * 255);
}

struct TSpngCtxDeleter {
  void operator()(spng_ctx* ctx) const noexcept { spng_ctx_free(ctx); }
};
// The result of fclose is lost here, so WritePng closes the file itself when all went well and
// leaves this to the error paths.
struct TFileCloser {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

void Check(int err, const char* what) {
  if (err != 0) throw std::runtime_error(std::string(what) + ": " + spng_strerror(err));
}

// Palette of the sprite sheet; entry 0 is the outline colour.
constexpr std::array<std::array<std::uint8_t, 3>, 16> kPalette = {{
    {20, 12, 28},
    {68, 36, 52},
    {48, 52, 109},
    {78, 74, 78},
    {133, 76, 48},
    {52, 101, 36},
    {208, 70, 72},
    {117, 113, 97},
    {89, 125, 206},
    {210, 125, 44},
    {133, 149, 161},
    {109, 170, 44},
    {210, 170, 153},
    {109, 194, 202},
    {218, 212, 94},
    {222, 238, 214},
}};

// Draws one 64 x 64 figure (or nothing) into cell (cx, cy) of the sheet.
void DrawCell(TImage& image, std::uint32_t cx, std::uint32_t cy, std::uint64_t seed) {
  // The seed depends on the cell's position and not on the sheet's size, so a larger sheet repeats
  // the cells of a smaller one.
  TRandom random(Mix(seed ^ (std::uint64_t{cy} << 32 | cx)));
  if (random.Below(100) < 40) return;  // an empty cell
  const auto x0 = static_cast<int>(cx * 64), y0 = static_cast<int>(cy * 64);
  // Clips to the sheet, because the last row and column of cells hang over the edge when a side is
  // not a multiple of 64.
  auto put = [&](int x, int y, std::uint32_t colour) {
    if (x < 0 || y < 0 || x >= static_cast<int>(image.Width) || y >= static_cast<int>(image.Height))
      return;
    std::uint8_t* p = image.Samples.data() + (std::size_t(y) * image.Width + std::size_t(x)) * 4;
    std::memcpy(p, kPalette[colour].data(), 3);
    p[3] = 255;
  };
  // The body: an ellipse with an outline.
  const int rx = 12 + static_cast<int>(random.Below(18)),
            ry = 12 + static_cast<int>(random.Below(18));
  // The radii are 12 to 29, so around this centre the body stays within 3 to 61 of the cell's 64
  // pixels. The boxes reach 57 at most, so no cell paints into its neighbour.
  const int mx = 32, my = 32;
  // Leaves out colour 0, so the outline always differs from the body.
  const std::uint32_t body = 1 + random.Below(15);
  for (int y = -ry; y <= ry; ++y)
    for (int x = -rx; x <= rx; ++x) {
      const double d = double(x) * x / (double(rx) * rx) + double(y) * y / (double(ry) * ry);
      if (d > 1) continue;
      // As d is a squared distance, this gives an outline of one to two pixels on the shorter
      // axis. With both radii 12 the limit is 0.79: x = 11 (0.84) is outline, x = 10 (0.69) is
      // body.
      const bool edge = d > 1 - 2.5 / std::min(rx, ry);
      put(x0 + mx + x, y0 + my + y, edge ? 0 : body);
    }
  // Details: a few flat boxes and a highlight stripe.
  const std::uint32_t boxes = 2 + random.Below(4);
  for (std::uint32_t b = 0; b < boxes; ++b) {
    // The order of the draws is part of the picture: adding, dropping or moving one changes
    // everything drawn after it in the cell.
    const int w = 3 + static_cast<int>(random.Below(10)), h = 2 + static_cast<int>(random.Below(8));
    const int bx = mx - rx / 2 + static_cast<int>(random.Below(static_cast<std::uint32_t>(rx)));
    const int by = my - ry / 2 + static_cast<int>(random.Below(static_cast<std::uint32_t>(ry)));
    const std::uint32_t colour = random.Below(16);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) put(x0 + bx + x, y0 + by + y, colour);
  }
  // Comes last so that it lies over the boxes.
  for (int x = -rx / 2; x < rx / 2; ++x) put(x0 + mx + x, y0 + my - ry / 2, 15);
}

}  // namespace

TImage PhotoImage(std::uint32_t width, std::uint32_t height, std::uint64_t seed) {
  TImage image{width, height, 6, 8, {}};
  // Widened to size_t before multiplying, since 40000 x 40000 x 4 bytes would overflow 32 bits.
  image.Samples.resize(std::size_t{width} * height * 4);
  const TPhotoPattern pattern(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    // The factor keeps the rows of different seeds apart: seed 1 meets row 0 of seed 2 only at its
    // own row 1000003.
    TRandom random(Mix(seed * 1000003u + y));
    std::uint8_t* p = image.Samples.data() + std::size_t{y} * width * 4;
    for (std::uint32_t x = 0; x < width; ++x, p += 4) {
      for (int c = 0; c < 3; ++c) p[c] = Clamp8(pattern.At(x, y, height, c) + Grain(random));
      p[3] = Vignette(x, y, width, height);
    }
  }
  return image;
}

TImage Photo16Image(std::uint32_t width, std::uint32_t height, std::uint64_t seed) {
  TImage image{width, height, 2, 16, {}};
  image.Samples.resize(std::size_t{width} * height * 6);
  const TPhotoPattern pattern(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    TRandom random(Mix(seed * 1000003u + y));
    std::uint8_t* p = image.Samples.data() + std::size_t{y} * width * 6;
    for (std::uint32_t x = 0; x < width; ++x, p += 6) {
      for (int c = 0; c < 3; ++c) {
        // 257 stretches the 8-bit range exactly, as 255 * 257 = 65535. The fraction of the waves
        // survives in the low byte: 100.5 becomes 25828, not 25700.
        const double v = (pattern.At(x, y, height, c) + Grain(random)) * 257;
        const auto sample = static_cast<std::uint16_t>(std::clamp(v, 0.0, 65535.0));
        std::memcpy(p + 2 * c, &sample, 2);
      }
    }
  }
  return image;
}

// Draws the RGBA sheet and turns each pixel back into an index by exact comparison. This relies on
// DrawCell writing nothing but kPalette colours at alpha 255.
TImage PalettePixelArtImage(std::uint32_t width, std::uint32_t height, std::uint64_t seed) {
  const TImage rgba = PixelArtImage(width, height, seed);
  TImage image{width, height, 3, 8, {}, {}};
  // The transparent entry must come first: it moves kPalette[k] to index k + 1, which the lookup
  // below counts on.
  image.Palette.push_back({0, 0, 0, 0});
  for (const auto& c : kPalette) image.Palette.push_back({c[0], c[1], c[2], 255});
  image.Samples.resize(std::size_t{width} * height);
  for (std::size_t i = 0; i < image.Samples.size(); ++i) {
    const std::uint8_t* p = rgba.Samples.data() + i * 4;
    std::uint8_t index = 0;
    if (p[3] != 0)
      for (std::size_t k = 0; k < kPalette.size(); ++k)
        if (std::memcmp(p, kPalette[k].data(), 3) == 0) index = static_cast<std::uint8_t>(k + 1);
    image.Samples[i] = index;
  }
  return image;
}

namespace {

// The GIF table: a 6 x 6 x 6 cube (index r * 36 + g * 6 + b), then 40 greys.
std::array<GifColorType, 256> GifTable() {
  // Index 100, for example, splits into 2, 4 and 4, which gives the colour 102, 204, 204.
  std::array<GifColorType, 256> table{};
  for (int i = 0; i < 216; ++i)
    table[std::size_t(i)] = {static_cast<GifByteType>(i / 36 * 51),
                             static_cast<GifByteType>(i / 6 % 6 * 51),
                             static_cast<GifByteType>(i % 6 * 51)};
  // Runs from black at 216 to white at 255. GifIndexOf never returns an index from this part, so
  // AnimationGif can take 255 as its transparent one.
  for (int i = 216; i < 256; ++i) {
    const auto v = static_cast<GifByteType>((i - 216) * 255 / 39);
    table[std::size_t(i)] = {v, v, v};
  }
  return table;
}

// GIF_ERROR is 0, while 0 means success in libspng, so this and Check cannot stand in for each
// other.
void CheckGif(int status, const char* what) {
  if (status == GIF_ERROR) throw std::runtime_error(std::string("giflib failed: ") + what);
}

}  // namespace

// Rounds each channel to the nearest multiple of 51: 25 gives level 0, 26 gives level 1 and 255
// gives level 5. The highest result is 215.
std::uint8_t GifIndexOf(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  auto level = [](std::uint8_t v) { return (v + 25) / 51; };
  return static_cast<std::uint8_t>(level(r) * 36 + level(g) * 6 + level(b));
}

void WriteGif(const std::filesystem::path& path, const TGif& gif) {
  const std::filesystem::path temp = path.string() + ".part";
  int error = 0;
  // Passing false lets giflib overwrite a ".part" file that an earlier run left behind.
  GifFileType* file = EGifOpenFileName(temp.c_str(), false, &error);
  if (file == nullptr) throw std::runtime_error("cannot create " + temp.string());
  // Closes the file when a call below throws. On success File is cleared first, so that the close
  // is made once and its result can be checked.
  struct TClose {
    GifFileType* File;
    ~TClose() {
      int ignored = 0;
      if (File != nullptr) EGifCloseFile(File, &ignored);
    }
  } closer{file};
  std::array<GifColorType, 256> table = GifTable();
  ColorMapObject* map = GifMakeMapObject(256, table.data());
  // Has to precede the screen descriptor, because that call writes the version into the file.
  EGifSetGifVersion(file, true);
  // The status is kept until the colour map is freed, so a throw does not leak the map.
  const int screen =
      EGifPutScreenDesc(file, static_cast<int>(gif.Width), static_cast<int>(gif.Height), 8, 0, map);
  GifFreeMapObject(map);
  CheckGif(screen, "screen");
  std::vector<GifPixelType> row;
  for (const TGifFrame& frame : gif.Frames) {
    // A control block applies to the image that follows it, so it is written before each image
    // descriptor.
    GraphicsControlBlock control{};
    control.DisposalMode = frame.Disposal;
    control.DelayTime = frame.Delay;
    control.TransparentColor = frame.Transparent;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    CheckGif(EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension),
             "control");
    CheckGif(EGifPutImageDesc(file, static_cast<int>(frame.Left), static_cast<int>(frame.Top),
                              static_cast<int>(frame.Width), static_cast<int>(frame.Height), false,
                              nullptr),
             "image");
    row.resize(frame.Width);
    for (std::uint32_t y = 0; y < frame.Height; ++y) {
      // The buffer still holds the row before, so the callback has to set all Width entries.
      frame.Row(y, row.data());
      CheckGif(EGifPutLine(file, row.data(), static_cast<int>(frame.Width)), "line");
    }
  }
  closer.File = nullptr;
  // Data still buffered may be written only now, so a full disk can show up here; the rename waits
  // for this check.
  if (EGifCloseFile(file, &error) == GIF_ERROR)
    throw std::runtime_error("cannot write " + temp.string());
  std::filesystem::rename(temp, path);
}

TGif AnimationGif(std::uint32_t size, std::uint32_t frames) {
  // One photograph larger than the screen, which the frames pan across.
  const std::uint32_t span = size + 2 * frames;
  // Frame k starts 2k pixels to the right and k down, so the span covers the last frame. Each
  // callback shares ownership, which keeps the photograph alive as long as a frame needs it.
  auto photo = std::make_shared<TImage>(PhotoImage(span, span, 11));
  TGif gif{size, size, {}};
  for (std::uint32_t k = 0; k < frames; ++k) {
    TGifFrame frame;
    frame.Width = frame.Height = size;
    // This test wins where both hold: frame 49 is a small rectangle, frame 24 a cleared one.
    if (k % 10 == 9) {
      // A smaller rectangle over the middle, shown once.
      frame.Left = frame.Top = size / 4;
      frame.Width = frame.Height = size / 2;
      frame.Disposal = 3;
      frame.Transparent = 255;
    } else if (k % 25 == 24) {
      frame.Disposal = 2;
    }
    // Adding Left and Top keeps the small rectangle in register with the full frame at the same
    // step of the pan.
    const std::uint32_t x0 = 2 * k + frame.Left, y0 = k + frame.Top;
    const bool holes = frame.Transparent >= 0;
    // Captures by value, because the callback runs after this function has returned.
    frame.Row = [photo, x0, y0, k, w = frame.Width, holes](std::uint32_t y, std::uint8_t* row) {
      const std::uint8_t* p = photo->Samples.data() + (std::size_t(y0 + y) * photo->Width + x0) * 4;
      // Dithered into the table, as a GIF of a photograph is: noise of up to
      // half a step of the cube.
      TRandom random(Mix(std::uint64_t{k} << 32 | y));
      for (std::uint32_t x = 0; x < w; ++x, p += 4) {
        std::uint8_t c[3];
        for (int i = 0; i < 3; ++i)
          c[i] = Clamp8(p[i] + static_cast<double>(random.Below(51)) - 25);
        // Transparent holes are blocks of 8 x 8 pixels, one in three along a row of blocks,
        // shifted by one block from each row of blocks to the next.
        row[x] = holes && ((x / 8 + y / 8) % 3 == 0) ? 255 : GifIndexOf(c[0], c[1], c[2]);
      }
    };
    gif.Frames.push_back(std::move(frame));
  }
  return gif;
}

TImage PixelArtImage(std::uint32_t width, std::uint32_t height, std::uint64_t seed) {
  TImage image{width, height, 6, 8, {}};
  image.Samples.assign(std::size_t{width} * height * 4, 0);
  // Counts a cell if its top left corner is inside, so a width of 100 gives two columns, the
  // second cut off.
  for (std::uint32_t cy = 0; cy * 64 < height; ++cy)
    for (std::uint32_t cx = 0; cx * 64 < width; ++cx) DrawCell(image, cx, cy, seed);
  return image;
}

void WritePng(const std::filesystem::path& path, const TImage& image, bool interlaced) {
  std::unique_ptr<spng_ctx, TSpngCtxDeleter> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) throw std::bad_alloc();
  const std::filesystem::path temp = path.string() + ".part";
  std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(temp.c_str(), "wb"));
  if (!file) throw std::runtime_error("cannot create " + temp.string());
  Check(spng_set_png_file(ctx.get(), file.get()), "cannot write PNG");
  spng_ihdr ihdr{};
  ihdr.width = image.Width;
  ihdr.height = image.Height;
  ihdr.bit_depth = image.BitDepth;
  ihdr.color_type = image.ColorType;
  ihdr.interlace_method = interlaced ? 1 : 0;
  Check(spng_set_ihdr(ctx.get(), &ihdr), "bad PNG header");
  if (image.ColorType == 3) {
    spng_plte plte{};
    spng_trns trns{};
    // The palette may hold at most 256 entries, the size of libspng's arrays; PalettePixelArtImage
    // makes 17.
    plte.n_entries = static_cast<std::uint32_t>(image.Palette.size());
    for (std::size_t i = 0; i < image.Palette.size(); ++i) {
      // The alpha goes into tRNS, as a PLTE entry has only three channels.
      plte.entries[i] = {image.Palette[i][0], image.Palette[i][1], image.Palette[i][2], 255};
      trns.type3_alpha[i] = image.Palette[i][3];
    }
    trns.n_type3_entries = plte.n_entries;
    Check(spng_set_plte(ctx.get(), &plte), "bad palette");
    Check(spng_set_trns(ctx.get(), &trns), "bad tRNS");
  }
  // SPNG_FMT_PNG takes the samples in the header's own format, 16-bit ones in host byte order. The
  // finalize flag adds the closing chunk.
  Check(spng_encode_image(ctx.get(), image.Samples.data(), image.Samples.size(), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE),
        "cannot encode PNG");
  // The context still points to the FILE, so it goes first. release() then keeps the deleter from
  // closing the file a second time.
  ctx.reset();
  if (std::fclose(file.release()) != 0) throw std::runtime_error("cannot write " + temp.string());
  std::filesystem::rename(temp, path);
}

}  // namespace scbench

#include "preview.h"

#include <QMetaObject>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "conversion/ql_sprite.h"
#include "conversion/shown_rows.h"
#include "conversion/sprite_builder.h"
#include "image_control.h"
#include "io/memory_pages.h"
#include "output/binary_sprite.h"
#include "output/stream.h"
#include "png/png_image.h"
#include "png/read_ahead.h"
#include "reading/sprite_reader.h"

namespace sprconv {
namespace {

std::span<const std::uint8_t> RowSpan(const std::uint8_t* rgba, std::int32_t width) {
  return {rgba, static_cast<std::size_t>(width) * 4};
}

// Refuses, from the header alone, an image that the preview would hold whole
// and that is larger than kMaxHeldPreviewPixels.
void RequireHoldable(const TPngRowReader& header, const char* what) {
  const std::uint64_t pixels =
      std::uint64_t(header.Width()) * static_cast<std::uint64_t>(header.Height());
  if (pixels <= kMaxHeldPreviewPixels) return;
  std::string message("too large to show ");
  message.append(what).append(": ").append(std::to_string(header.Width())).append(" x ");
  message.append(std::to_string(header.Height())).append(" pixels (at most ");
  message.append(std::to_string(kMaxHeldPreviewPixels)).append(")");
  throw std::runtime_error(message);
}

// The picture of the QL version the options make of the file: built, written
// in the binary form and read back as SMSQ/E would read the file.
TSpriteImage ReadBackQLSprite(const TPreviewRequest& request, const std::function<void()>& check) {
  TPngRowReader reader(request.Path, request.Options.MaxPixels);
  RequireHoldable(reader, "in a QL mode");
  // The assembler form holds the same bytes; the binary form is the one to read.
  TConvertOptions options = request.Options;
  options.Binary = true;
  TPngImage png;
  reader.Start();
  png.LoadFromReader(reader);
  check();
  // With the origin of the high-colour sprite it follows.
  const TSpriteLayout layout = LayOutSprite(png.Width(), png.Height(), options);
  TImageRows rows(png);
  TSprite sprite =
      BuildQLSprite(rows, InfoOf(png), request.Kind == TPreviewKind::Ql4 ? cmQL4 : cmQL8, options,
                    layout.OriginX, layout.OriginY);
  check();
  TMemoryStream file;
  file.Bytes.reserve(static_cast<std::size_t>(kSpriteHeaderSize) +
                     static_cast<std::size_t>(sprite.Layout.PixelSize) +
                     static_cast<std::size_t>(sprite.Layout.MaskSize));
  WriteSprite(file, std::move(sprite), options, {});
  check();
  return ReadSprite(file.Bytes);
}

}  // namespace

// --- TPictureFitter

QSize FittedSize(std::int32_t width, std::int32_t height, QSize room) {
  std::int64_t w = std::max(width, 0);
  std::int64_t h = std::max(height, 0);
  const std::int64_t roomWidth = room.width();
  const std::int64_t roomHeight = room.height();
  if (w <= roomWidth && h <= roomHeight) return {static_cast<int>(w), static_cast<int>(h)};
  if (roomWidth <= 0 || roomHeight <= 0) return {0, 0};  // no room to draw in
  // The side that is longer for the room fills it; the other is rounded.
  if (w * roomHeight >= h * roomWidth) {
    h = std::clamp<std::int64_t>((2 * h * roomWidth + w) / (2 * w), 1, roomHeight);
    w = roomWidth;
  } else {
    w = std::clamp<std::int64_t>((2 * w * roomHeight + h) / (2 * h), 1, roomWidth);
    h = roomHeight;
  }
  return {static_cast<int>(w), static_cast<int>(h)};
}

TPictureFitter::TPictureFitter(QImage& canvas, std::int32_t width, std::int32_t height,
                               QRgb background, bool checker)
    : canvas_(canvas), width_(std::max(width, 0)), height_(std::max(height, 0)) {
  const std::int64_t canvasWidth = canvas.width();
  const std::int64_t canvasHeight = canvas.height();
  scaled_ = width_ > canvasWidth || height_ > canvasHeight;
  const QSize fitted = FittedSize(width_, height_, canvas.size());
  const std::int64_t w = fitted.width();
  const std::int64_t h = fitted.height();
  placement_ =
      QRect(static_cast<int>((canvasWidth - w) / 2), static_cast<int>((canvasHeight - h) / 2),
            static_cast<int>(w), static_cast<int>(h));
  if (checker) FillChecker(canvas_, placement_, placement_.topLeft(), background);
  if (!scaled_ || w == 0) return;
  column_.resize(static_cast<std::size_t>(width_));
  columnCount_.assign(static_cast<std::size_t>(w), 0);
  for (std::int64_t x = 0; x < width_; ++x) {
    const auto c = static_cast<std::int32_t>(x * w / width_);
    column_[static_cast<std::size_t>(x)] = c;
    ++columnCount_[static_cast<std::size_t>(c)];
  }
  sums_.assign(static_cast<std::size_t>(w) * 4, 0);
}

void TPictureFitter::PutRow(const std::uint8_t* rgba) {
  if (y_ >= height_) throw std::logic_error("TPictureFitter: more rows than the picture has");
  if (!scaled_) {
    DrawRgba(canvas_, placement_.left(), placement_.top() + y_, width_, 1, RowSpan(rgba, width_));
    ++y_;
    return;
  }
  if (placement_.isEmpty()) {
    ++y_;
    return;
  }
  const auto row = static_cast<std::int32_t>(std::int64_t{y_} * placement_.height() / height_);
  if (rowsInSums_ > 0 && row != sumRow_) FlushRow();
  sumRow_ = row;
  std::uint64_t* sums = sums_.data();
  const std::int32_t* column = column_.data();
  for (std::int32_t x = 0; x < width_; ++x, rgba += 4) {
    const std::uint64_t a = rgba[3];
    std::uint64_t* s = sums + static_cast<std::ptrdiff_t>(column[x]) * 4;
    s[0] += rgba[0] * a;
    s[1] += rgba[1] * a;
    s[2] += rgba[2] * a;
    s[3] += a;
  }
  ++rowsInSums_;
  if (++y_ == height_) FlushRow();
}

void TPictureFitter::FlushRow() {
  if (canvas_.format() == QImage::Format_RGBA8888) {
    // The means: colour weighted by alpha (rounded), alpha (rounded).
    std::uint8_t* out = canvas_.scanLine(placement_.top() + sumRow_) + placement_.left() * 4;
    for (std::size_t c = 0; c < columnCount_.size(); ++c, out += 4) {
      std::uint64_t* s = sums_.data() + c * 4;
      const std::uint64_t n = std::uint64_t{columnCount_[c]} * rowsInSums_;
      for (int i = 0; i < 3; ++i)
        out[i] = static_cast<std::uint8_t>(s[3] == 0 ? 0 : (s[i] + s[3] / 2) / s[3]);
      out[3] = static_cast<std::uint8_t>((s[3] + n / 2) / n);
      s[0] = s[1] = s[2] = s[3] = 0;
    }
    rowsInSums_ = 0;
    return;
  }
  // Each channel: (sum of c * a + d * (255 n - sum of a)) / (255 n), rounded,
  // n the number of source pixels and d what the canvas holds: their colours
  // blended over it, then averaged.
  auto* out =
      reinterpret_cast<QRgb*>(canvas_.scanLine(placement_.top() + sumRow_)) + placement_.left();
  for (std::size_t c = 0; c < columnCount_.size(); ++c) {
    std::uint64_t* s = sums_.data() + c * 4;
    const std::uint64_t full = std::uint64_t{255} * columnCount_[c] * rowsInSums_;
    const std::uint64_t rest = full - s[3];
    const std::uint64_t under[3] = {static_cast<std::uint64_t>(qRed(out[c])),
                                    static_cast<std::uint64_t>(qGreen(out[c])),
                                    static_cast<std::uint64_t>(qBlue(out[c]))};
    int channel[3];
    for (int i = 0; i < 3; ++i)
      channel[i] = static_cast<int>((s[i] + under[i] * rest + full / 2) / full);
    out[c] = qRgb(channel[0], channel[1], channel[2]);
    s[0] = s[1] = s[2] = s[3] = 0;
  }
  rowsInSums_ = 0;
}

QImage FitPicture(const QImage& picture, QSize size, QRgb background) {
  QImage canvas(size, QImage::Format_RGB32);
  canvas.fill(background);
  TPictureFitter fitter(canvas, picture.width(), picture.height(), background, true);
  for (int y = 0; y < picture.height(); ++y) fitter.PutRow(picture.constScanLine(y));
  return canvas;
}

// --- MakePreview

namespace {

// The memory of a picture that PictureOfRows fills (AllocateBlockMemory).
class TPictureMemory {
 public:
  explicit TPictureMemory(std::size_t size)
      : size_(std::max<std::size_t>(size, 1)), data_(AllocateBlockMemory(size_)) {}
  ~TPictureMemory() { FreeBlockMemory(data_, size_); }
  TPictureMemory(const TPictureMemory&) = delete;
  TPictureMemory& operator=(const TPictureMemory&) = delete;
  uchar* Data() const { return static_cast<uchar*>(data_); }

 private:
  std::size_t size_;
  void* data_;
};

// A picture of width x height RGBA pixels whose every byte is about to be
// written, in memory of its own: a large one is mapped in whole huge pages at
// once, which costs a fraction of filling the heap's fresh pages one fault
// at a time.
QImage PictureToFill(QSize size) {
  const auto rowBytes = static_cast<std::size_t>(size.width()) * 4;
  const std::size_t bytes = rowBytes * static_cast<std::size_t>(size.height());
  auto memory = std::make_unique<TPictureMemory>(bytes);
  QImage picture(
      memory->Data(), size.width(), size.height(), static_cast<qsizetype>(rowBytes),
      QImage::Format_RGBA8888,
      [](void* held) { std::unique_ptr<TPictureMemory>(static_cast<TPictureMemory*>(held)); },
      memory.get());
  // Qt makes no picture whose row has 2^31 bits or more.
  if (picture.isNull())
    throw std::runtime_error("too large to show: " + std::to_string(size.width()) + " x " +
                             std::to_string(size.height()) + " pixels");
  AdviseLargeBlock(memory->Data(), bytes, true);
  memory.release();  // the picture's now
  return picture;
}

// The rows of a file decoded on a thread of their own, ahead of their use:
// the fitting and the conversion overlap the decoding.
class TRowsAhead final : public TRowSource {
 public:
  explicit TRowsAhead(TPngRowReader& reader) : ahead_(reader) {}
  const std::uint8_t* NextRow() override { return ahead_.NextRow(); }
  void Finish() { ahead_.Finish(); }

 private:
  TReadAheadRows ahead_;
};

// The picture of rows (width x height, RGBA) as they come: fitted into
// result.Fitted while they are in the cache, and held (reduced when it has
// more than kMaxHeldPreviewPixels).
void PictureOfRows(TRowSource& rows, std::int32_t width, std::int32_t height,
                   const TPreviewRequest& request, const std::function<void()>& check,
                   TPreviewPicture& result) {
  // A larger picture is held reduced to fit into the square of
  // kMaxHeldPreviewSide, as the fitter places it there.
  const bool whole =
      std::uint64_t(width) * static_cast<std::uint64_t>(height) <= kMaxHeldPreviewPixels;
  QImage picture =
      PictureToFill(whole ? QSize(width, height)
                          : FittedSize(width, height, {kMaxHeldPreviewSide, kMaxHeldPreviewSide}));
  TPictureFitter fit(result.Fitted, width, height, request.Background, true);
  std::optional<TPictureFitter> reduce;
  if (!whole) reduce.emplace(picture, width, height, 0);
  const auto rowBytes = static_cast<std::size_t>(width) * 4;
  for (std::int32_t y = 0; y < height; ++y) {
    check();
    const std::uint8_t* row = rows.NextRow();
    if (reduce)
      reduce->PutRow(row);
    else
      std::memcpy(picture.scanLine(y), row, rowBytes);
    fit.PutRow(row);
  }
  result.Picture = std::move(picture);
}

}  // namespace

TPreviewPicture MakePreview(const TPreviewRequest& request,
                            const std::function<bool()>& cancelled) {
  const auto check = [&] {
    if (cancelled()) throw TPreviewCancelled{};
  };
  TPreviewPicture result;
  result.Fitted = QImage(request.Size, QImage::Format_RGB32);
  result.Fitted.fill(request.Background);
  // The image and its sprite are made from the rows as they are decoded.
  if (request.Kind == TPreviewKind::Image || request.Kind == TPreviewKind::Sprite) {
    const bool sprite = request.Kind == TPreviewKind::Sprite;
    TPngRowReader reader(request.Path, sprite ? request.Options.MaxPixels : kDefaultMaxPixels);
    if (reader.Interlaced()) RequireHoldable(reader, "interlaced");
    // What cannot be built is refused before the decoding begins.
    if (sprite) LayOutSprite(reader.Width(), reader.Height(), request.Options);
    reader.Start();
    const TImageInfo image = InfoOf(reader);
    TRowsAhead decoded(reader);
    if (!sprite) {
      PictureOfRows(decoded, image.Width, image.Height, request, check, result);
    } else {
      TShownSpriteRows shown(decoded, image, request.Options);
      PictureOfRows(shown, shown.Width(), shown.Height(), request, check, result);
    }
    decoded.Finish();
    return result;
  }
  // The picture holds the pixels read back, without a copy.
  auto sprite = std::make_unique<TSpriteImage>(ReadBackQLSprite(request, check));
  const std::int32_t width = sprite->Header.Width;
  const std::int32_t height = sprite->Header.Height;
  std::uint8_t* pixels = sprite->Rgba.data();
  result.Picture = QImage(
      pixels, width, height, static_cast<qsizetype>(width) * 4, QImage::Format_RGBA8888,
      [](void* held) { std::unique_ptr<TSpriteImage>(static_cast<TSpriteImage*>(held)); },
      sprite.get());
  sprite.release();  // the picture's now
  check();
  result.Fitted = FitPicture(result.Picture, request.Size, request.Background);
  return result;
}

// --- TPreviewLoader

TPreviewLoader::TPreviewLoader(QObject* parent) : QObject(parent) {
  pool_.setMaxThreadCount(1);
}

TPreviewLoader::~TPreviewLoader() {
  Drop();
  pool_.waitForDone();
}

void TPreviewLoader::Request(const TPreviewRequest& request) {
  const std::uint64_t number = ++newest_;
  busy_ = true;
  last_ = request;
  pool_.clear();  // work not begun is dropped at once
  pool_.start([this, number, request] {
    if (newest_ != number) return;
    QImage picture;
    QImage fitted;
    QString error;
    try {
      TPreviewPicture made = MakePreview(request, [this, number] { return newest_ != number; });
      picture = std::move(made.Picture);
      fitted = std::move(made.Fitted);
    } catch (const TPreviewCancelled&) {
      return;
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    } catch (...) {
      error = QStringLiteral("unknown error");
    }
    if (!error.isEmpty()) {
      picture = QImage(request.Size, QImage::Format_RGB32);
      picture.fill(Qt::white);
      fitted = picture;
    }
    // Delivered on the loader's thread; dropped there if a newer request came.
    QMetaObject::invokeMethod(
        this,
        [this, number, picture = std::move(picture), fitted = std::move(fitted),
         error = std::move(error)] {
          if (newest_ != number) return;
          busy_ = false;
          emit Ready(picture, fitted, error);
        },
        Qt::QueuedConnection);
  });
}

void TPreviewLoader::Drop() {
  ++newest_;
  busy_ = false;
  pool_.clear();
}

}  // namespace sprconv

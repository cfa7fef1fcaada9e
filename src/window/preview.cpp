#include "preview.h"

#include <QMetaObject>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "conversion/convert_file.h"
#include "conversion/ql_sprite.h"
#include "image_control.h"
#include "output/binary_sprite.h"
#include "output/stream.h"
#include "png/png_image.h"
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

// The picture of the sprite the options make of the file: built, written in
// the binary form and read back as SMSQ/E would read the file.
TSpriteImage ReadBackSprite(const TPreviewRequest& request, const std::function<void()>& check) {
  TPngRowReader reader(request.Path, request.Options.MaxPixels);
  RequireHoldable(reader, "as a sprite");
  // The assembler form holds the same bytes; the binary form is the one to read.
  TConvertOptions options = request.Options;
  options.Binary = true;
  // Packing changes the file, not the pixels read back from it.
  options.RLE = false;
  TSprite sprite;
  if (request.Kind == TPreviewKind::Sprite) {
    sprite = BuildSpriteFromReader(reader, options);
  } else {
    // A QL version, with the origin of the high-colour sprite it follows.
    TPngImage png;
    reader.Start();
    png.LoadFromReader(reader);
    check();
    const TSpriteLayout layout = LayOutSprite(png.Width(), png.Height(), options);
    TImageRows rows(png);
    sprite = BuildQLSprite(rows, InfoOf(png), request.Kind == TPreviewKind::Ql4 ? cmQL4 : cmQL8,
                           options, layout.OriginX, layout.OriginY);
  }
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

TPreviewPicture MakePreview(const TPreviewRequest& request,
                            const std::function<bool()>& cancelled) {
  const auto check = [&] {
    if (cancelled()) throw TPreviewCancelled{};
  };
  TPreviewPicture result;
  result.Fitted = QImage(request.Size, QImage::Format_RGB32);
  result.Fitted.fill(request.Background);
  if (request.Kind == TPreviewKind::Image) {
    TPngRowReader reader(request.Path);
    if (reader.Interlaced()) RequireHoldable(reader, "interlaced");
    const std::int32_t width = reader.Width();
    const std::int32_t height = reader.Height();
    reader.Start();
    // Fitted from the rows as they come, while they are in the cache.
    TPictureFitter fit(result.Fitted, width, height, request.Background, true);
    const bool fits = width <= request.Size.width() && height <= request.Size.height();
    if (!request.Hold && !fits) {
      for (std::int32_t y = 0; y < height; ++y) {
        check();
        fit.PutRow(reader.NextRow());
      }
      reader.Finish();
      return result;
    }
    if (std::uint64_t(width) * static_cast<std::uint64_t>(height) <= kMaxHeldPreviewPixels) {
      QImage picture(width, height, QImage::Format_RGBA8888);
      const auto rowBytes = static_cast<std::size_t>(width) * 4;
      for (std::int32_t y = 0; y < height; ++y) {
        check();
        const std::uint8_t* row = reader.NextRow();
        std::memcpy(picture.scanLine(y), row, rowBytes);
        fit.PutRow(row);
      }
      reader.Finish();
      result.Picture = std::move(picture);
      return result;
    }
    // Reduced to fit into the square of kMaxHeldPreviewSide, as the fitter
    // places it there.
    QImage picture(FittedSize(width, height, {kMaxHeldPreviewSide, kMaxHeldPreviewSide}),
                   QImage::Format_RGBA8888);
    TPictureFitter fitter(picture, width, height, 0);
    for (std::int32_t y = 0; y < height; ++y) {
      check();
      const std::uint8_t* row = reader.NextRow();
      fitter.PutRow(row);
      fit.PutRow(row);
    }
    reader.Finish();
    result.Picture = std::move(picture);
    return result;
  }
  // The picture holds the pixels read back, without a copy.
  auto sprite = std::make_unique<TSpriteImage>(ReadBackSprite(request, check));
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
    // An image shows fitted first; the picture for zooming follows.
    TPreviewRequest first = request;
    first.Hold = request.Kind != TPreviewKind::Image;
    try {
      TPreviewPicture made = MakePreview(first, [this, number] { return newest_ != number; });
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
    if (!picture.isNull() || !error.isEmpty()) return;
    try {
      QImage held = MakePreview(request, [this, number] { return newest_ != number; }).Picture;
      QMetaObject::invokeMethod(
          this,
          [this, number, held = std::move(held)] {
            if (newest_ == number) emit Held(held);
          },
          Qt::QueuedConnection);
    } catch (...) {
      // Cancelled, or the file changed since: the fitted picture stays.
    }
  });
}

void TPreviewLoader::Drop() {
  ++newest_;
  busy_ = false;
  pool_.clear();
}

}  // namespace sprconv

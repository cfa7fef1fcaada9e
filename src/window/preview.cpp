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

#include "conversion/frame_list.h"
#include "conversion/frames.h"
#include "conversion/input_images.h"
#include "conversion/job.h"
#include "conversion/ql_sprite.h"
#include "conversion/shown_rows.h"
#include "conversion/sprite_builder.h"
#include "image_control.h"
#include "io/memory_pages.h"
#include "output/binary_sprite.h"
#include "output/stream.h"
#include "png/png_image.h"
#include "png/read_ahead.h"
#include "reading/byte_source.h"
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

// The options a sprite of the image is made with: a colour key taken from
// its top left pixel when the job asks for that (--transparent auto).
TConvertOptions OptionsFor(const TPreviewRequest& request, const TRgbaImage& png) {
  TConvertOptions options = request.Job.Convert;
  if (request.Job.TransparentAuto) {
    const std::uint8_t* p = png.Row(0);
    options.TransparentColour = p[0] << 16 | p[1] << 8 | p[2];
  }
  return options;
}

// The picture of the QL version the options make of the image: built,
// written in the binary form and read back as SMSQ/E would read the file.
TSpriteImage ReadBackQLSprite(const TPreviewRequest& request, const TRgbaImage& png,
                              const std::function<void()>& check) {
  // The assembler form holds the same bytes; the binary form is the one to read.
  TConvertOptions options = OptionsFor(request, png);
  options.Binary = true;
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

// The frames the request's options cut an image of width x height into, or
// why they cannot.
void CellsOf(const TPreviewRequest& request, std::int32_t width, std::int32_t height,
             TPreviewPicture& result) {
  if (!request.Job.Sheet()) return;
  try {
    TJobOptions job = request.Job;
    if (!job.Frames.RectsFile.empty() && job.Frames.Rects.empty())
      job.Frames.Rects = ReadFrameList(job.Frames.RectsFile, job.MaxFrames).Frames;
    for (const TFrame& frame : FramesOf(width, height, job, nullptr))
      result.Cells.emplace_back(frame.Left, frame.Top, frame.Width, frame.Height);
  } catch (const std::exception& e) {
    result.Cells.clear();
    result.CellsFault = QString::fromUtf8(e.what());
  }
}

// The mode of the sprites a view shows.
bool ShownBy(TPreviewKind kind, TColourMode mode) {
  switch (kind) {
    case TPreviewKind::Ql4:
      return mode == cmQL4;
    case TPreviewKind::Ql8:
      return mode == cmQL8;
    default:
      return IsHighColour(mode);
  }
}

}  // namespace

bool SamePicture(const TPreviewRequest& a, const TPreviewRequest& b) {
  return a.Path == b.Path && a.Kind == b.Kind && a.Size == b.Size && a.Background == b.Background &&
         a.Texts == b.Texts;
}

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

namespace {

// The rows of an image held whole.
class THeldRows final : public TRowSource {
 public:
  explicit THeldRows(const TRgbaImage& image) : rows_(image) {}
  const std::uint8_t* NextRow() override { return rows_.NextRow(); }

 private:
  TImageRows rows_;
};

// The picture of a sprite read back (a QL version), held without a copy.
void PictureOfSprite(TSpriteImage image, const TPreviewRequest& request, TPreviewPicture& result) {
  auto sprite = std::make_unique<TSpriteImage>(std::move(image));
  const std::int32_t width = sprite->Header.Width;
  const std::int32_t height = sprite->Header.Height;
  std::uint8_t* pixels = sprite->Rgba.data();
  result.Picture = QImage(
      pixels, width, height, static_cast<qsizetype>(width) * 4, QImage::Format_RGBA8888,
      [](void* held) { std::unique_ptr<TSpriteImage>(static_cast<TSpriteImage*>(held)); },
      sprite.get());
  sprite.release();  // the picture's now
  result.Fitted = FitPicture(result.Picture, request.Size, request.Background);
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
  const TConvertOptions& convert = request.Job.Convert;
  // Read by what the file holds, as the job reads it.
  const TInputFormat& format = FormatOfFile(request.Path);
  const bool sprite = request.Kind != TPreviewKind::Image;
  const std::uint64_t limit = sprite ? convert.MaxPixels : kDefaultMaxPixels;
  // The first image of any other format (a GIF's first frame as shown), or
  // a PNG held whole: what the QL versions and a colour key from the image
  // need.
  std::optional<TRgbaImage> held;
  std::optional<TPngRowReader> reader;
  if (format.Name != "PNG") {
    // A format that is not read is refused here in the job's words.
    const std::unique_ptr<TInputImages> images = OpenInputImages(request.Path, limit);
    held.emplace();
    std::int32_t ms = 0;
    if (!images->Next(*held, ms))
      throw std::runtime_error("no image in the " + std::string(format.Name));
  } else {
    reader.emplace(request.Path, limit);
    const bool ql = request.Kind == TPreviewKind::Ql4 || request.Kind == TPreviewKind::Ql8;
    const bool whole = ql || (sprite && request.Job.TransparentAuto);
    if (whole)
      RequireHoldable(*reader, ql ? "in a QL mode" : "with a colour key from the image");
    else if (reader->Interlaced())
      RequireHoldable(*reader, "interlaced");
    if (whole) {
      reader->Start();
      TPngImage png;
      png.LoadFromReader(*reader);
      const TImageInfo info = png.Info();
      held.emplace(png.TakePixels(), info);
      reader.reset();
    }
  }
  check();
  const std::int32_t width = held ? held->Width() : reader->Width();
  const std::int32_t height = held ? held->Height() : reader->Height();
  result.ImageSize = QSize(width, height);
  CellsOf(request, width, height, result);
  if (request.Kind == TPreviewKind::Ql4 || request.Kind == TPreviewKind::Ql8) {
    PictureOfSprite(ReadBackQLSprite(request, *held, check), request, result);
    check();
    return result;
  }
  // The image and its sprite are made from the rows as they are decoded.
  const TConvertOptions options = held ? OptionsFor(request, *held) : convert;
  // What cannot be built is refused before the decoding begins.
  if (sprite) LayOutSprite(width, height, options);
  if (held) {
    THeldRows rows(*held);
    if (!sprite) {
      PictureOfRows(rows, width, height, request, check, result);
    } else {
      TShownSpriteRows shown(rows, InfoOf(*held), options);
      PictureOfRows(shown, shown.Width(), shown.Height(), request, check, result);
    }
    return result;
  }
  reader->Start();
  const TImageInfo image = InfoOf(*reader);
  TRowsAhead decoded(*reader);
  if (!sprite) {
    PictureOfRows(decoded, image.Width, image.Height, request, check, result);
  } else {
    TShownSpriteRows shown(decoded, image, options);
    PictureOfRows(shown, shown.Width(), shown.Height(), request, check, result);
  }
  decoded.Finish();
  return result;
}

// --- the frames and the size of what will be written

TAnimationFrames MakeAnimation(const TPreviewRequest& request, const TStopCheck& stopped) {
  TJobOptions job = request.Job;
  // One file of every frame, in the binary form.
  job.Convert.Binary = true;
  if (job.Sheet() && !job.Chained()) job.Chain = true;
  job.DryRun = false;
  job.Update = false;
  job.OutputDir.clear();
  // The QL view plays the QL versions.
  if (request.Kind == TPreviewKind::Ql4) job.Ql4 = true;
  if (request.Kind == TPreviewKind::Ql8) job.Ql8 = true;
  TMemoryStream stream;
  TJobContext context;
  context.Stream = &stream;
  context.Stopped = stopped;
  context.ListSprites = false;
  if (job.Join.empty())
    RunJob(request.Path, job, context);
  else
    RunJoinJob({request.Path}, job, context);
  ThrowIfStopped(stopped);
  if (stream.Bytes.size() > kMaxAnimationBytes)
    throw std::runtime_error("too large to play: " + std::to_string(stream.Bytes.size()) +
                             " bytes of sprites (at most " + std::to_string(kMaxAnimationBytes) +
                             ")");
  const TMemorySource source(stream.Bytes);
  TAnimationFrames animation;
  std::vector<int> versions;
  for (const TSpriteMember& member : ReadSpriteChain(source)) {
    if (!ShownBy(request.Kind, member.Mode)) continue;
    ThrowIfStopped(stopped);
    const TSpriteImage image = ReadSpriteImage(source, member);
    QImage frame(image.Header.Width, image.Header.Height, QImage::Format_RGBA8888);
    for (int y = 0; y < frame.height(); ++y)
      std::memcpy(frame.scanLine(y), image.Rgba.data() + std::size_t(y) * frame.width() * 4,
                  std::size_t(frame.width()) * 4);
    animation.Frames.push_back(std::move(frame));
    versions.push_back(member.Header.Version);
  }
  // An animated pointer's versions count the polls up to which each frame
  // shows: 50 a second.
  if (std::any_of(versions.begin(), versions.end(), [](int v) { return v != 0; })) {
    int before = 0;
    for (const int version : versions) {
      animation.Milliseconds.push_back(std::max(1, version - before) * 20);
      before = version;
    }
  }
  return animation;
}

TSpriteMeasure MeasureSprite(const std::filesystem::path& path, const TJobOptions& options,
                             const TStopCheck& stopped) {
  TJobOptions job = options;
  job.DryRun = true;
  job.Update = false;
  TJobContext context;
  context.Stopped = stopped;
  context.ListSprites = true;
  const TJobReport report =
      job.Join.empty() ? RunJob(path, job, context) : RunJoinJob({path}, job, context);
  TSpriteMeasure measure;
  for (const TJobOutput& output : report.Outputs) {
    measure.Bytes += output.Bytes;
    ++measure.Files;
    for (const TWrittenSprite& sprite : output.Sprites)
      if (IsHighColour(sprite.Layout.Mode)) ++measure.Sprites;
  }
  return measure;
}

// --- TPreviewLoader

TPreviewLoader::TPreviewLoader(QObject* parent) : QObject(parent) {
  static const int registered = qRegisterMetaType<TPreviewPicture>();
  (void)registered;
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
    TPreviewPicture made;
    QString error;
    try {
      made = MakePreview(request, [this, number] { return newest_ != number; });
    } catch (const TPreviewCancelled&) {
      return;
    } catch (const TStopped&) {
      return;
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    } catch (...) {
      error = QStringLiteral("unknown error");
    }
    if (!error.isEmpty()) {
      made = {};
      made.Picture = QImage(request.Size, QImage::Format_RGB32);
      made.Picture.fill(Qt::white);
      made.Fitted = made.Picture;
    }
    // Delivered on the loader's thread; dropped there if a newer request came.
    QMetaObject::invokeMethod(
        this,
        [this, number, made = std::move(made), error = std::move(error)] {
          if (newest_ != number) return;
          busy_ = false;
          emit Ready(made, error);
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

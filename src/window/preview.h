// The preview's pictures, made off the user-interface thread: an image file
// as it looks, or the sprite the window's options make of it (or its QL
// version) as SMSQ/E draws it; the preview control fits or zooms them. Also
// the frames of what will be written, to be played as the animation runs,
// and the size of the files it makes.
#pragma once

#include <QImage>
#include <QMetaType>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "conversion/job_options.h"
#include "io/stop.h"
#include "sprite/sprite_types.h"

namespace sprconv {

// What the preview shows of a file.
enum class TPreviewKind {
  Image,   // the PNG as it looks
  Sprite,  // the sprite the options make of it, as the reader reads its file form
  Ql4,     // its version for QL colour mode 4 (--ql 4), likewise
  Ql8,     // its version for QL colour mode 8 (--ql 8), likewise
};

struct TPreviewRequest {
  std::filesystem::path Path;
  TPreviewKind Kind = TPreviewKind::Image;
  // What the sprite is made with (Job.Convert), and how the image is cut
  // into frames: their grid is drawn over the picture.
  TJobOptions Job;
  // The options' texts that the picture depends on: two requests that agree
  // in them and in the rest ask for the same picture (SamePicture).
  TOptionTexts Texts;
  QSize Size;                     // the preview control's: of the picture of a failure
  QRgb Background = 0xFFFFFFFFu;  // what transparent pixels let through
};

// Whether two requests ask for the same picture.
bool SamePicture(const TPreviewRequest& a, const TPreviewRequest& b);

// Largest picture the preview holds whole, in pixels (8192 x 8192). A plain
// image that is larger, or its sprite, is held reduced to fit into
// 8192 x 8192 (both are made from the rows as they are decoded; the
// decoder's own limit applies); an interlaced image is decoded whole before
// its first row and is refused when larger, and so is an image for the QL
// views, which hold the image, the QL sprite's blocks, its file and the
// pixels read back from it, several times the image's size.
inline constexpr std::uint64_t kMaxHeldPreviewPixels = std::uint64_t{1} << 26;
inline constexpr std::int32_t kMaxHeldPreviewSide = 8192;

// Thrown by MakePreview when its cancelled() turns true.
struct TPreviewCancelled {};

// The size a picture of width x height pixels is drawn at in room: its own
// when it fits, else scaled down to fit, keeping its proportions: the side
// that is longer for the room fills it, the other is rounded (at least 1).
QSize FittedSize(std::int32_t width, std::int32_t height, QSize room);

// Draws a picture of width x height RGBA pixels, row by row from the top,
// onto a canvas that holds the background (with checker, the picture's place
// is first filled with the checkerboard of background: FillChecker). A
// picture that fits is drawn at its own size, centred with C++'s truncating
// division, each pixel blended exactly as DrawRgba blends it. A larger one is
// scaled down to fit, keeping its proportions, and centred: every canvas
// pixel is the mean of the source pixels that fall on it, blended over what
// the canvas holds there by their alpha. One row of sums is all it keeps.
// A canvas of Format_RGBA8888 takes the means themselves instead: colour
// weighted by alpha, and alpha.
class TPictureFitter {
 public:
  TPictureFitter(QImage& canvas, std::int32_t width, std::int32_t height, QRgb background,
                 bool checker = false);
  void PutRow(const std::uint8_t* rgba);
  // Where the picture lies on the canvas.
  QRect Placement() const { return placement_; }

 private:
  void FlushRow();

  QImage& canvas_;
  std::int32_t width_, height_;
  QRect placement_;
  bool scaled_;
  std::int32_t y_ = 0;
  // Scaling: the canvas column of every source column, the source columns
  // of every canvas column, and per canvas column the sums of red, green and
  // blue times alpha and of alpha, for the canvas row being gathered.
  std::vector<std::int32_t> column_;
  std::vector<std::uint32_t> columnCount_;
  std::vector<std::uint64_t> sums_;
  std::int32_t sumRow_ = 0;       // the canvas row the sums belong to
  std::uint32_t rowsInSums_ = 0;  // source rows gathered into it
};

// The picture (8-bit RGBA) fitted into a canvas of size over background, as
// the preview control shows it fitted (TImage::ShowPicture): at its own size
// when it fits, else scaled down, centred, over the checkerboard.
QImage FitPicture(const QImage& picture, QSize size, QRgb background);

// What MakePreview makes, in one pass over the file's rows: the picture,
// 8-bit RGBA (Format_RGBA8888), the image or sprite at its own size, or
// reduced to fit into kMaxHeldPreviewSide squared when it has more than
// kMaxHeldPreviewPixels; and that picture fitted into the request's size
// over its background (FitPicture).
struct TPreviewPicture {
  QImage Picture;
  QImage Fitted;
  // The image's own size (the picture is the sprite's, or reduced).
  QSize ImageSize;
  // The frames the options cut the image into, in the image's pixels, when
  // they cut it; why they cannot, when they cannot.
  std::vector<QRect> Cells;
  QString CellsFault;
};

// Makes the pictures for a request. Asks cancelled() between rows and steps
// and throws TPreviewCancelled when it turns true. Throws what loading,
// converting or reading the sprite throws, and std::runtime_error for a file
// that is no regular file or an image too large to hold
// (kMaxHeldPreviewPixels). A file is read by what it holds, as the job reads
// it: a PNG decoded row by row here, any other format the library reads
// (the formats' table, input_images.h) opened through the table and its
// first image held whole (a GIF's first frame as shown).
TPreviewPicture MakePreview(const TPreviewRequest& request, const std::function<bool()>& cancelled);

// The frames of what will be written, as the system shows them, and how
// long each one shows.
struct TAnimationFrames {
  std::vector<QImage> Frames;  // 8-bit RGBA (Format_RGBA8888)
  // Each frame's time on screen in milliseconds, from the versions of an
  // animated sprite (polls of 1/50 s); empty when the sprite is not animated.
  std::vector<int> Milliseconds;
};
// The most bytes of sprites that are read back to be played.
inline constexpr std::size_t kMaxAnimationBytes = std::size_t{256} << 20;

// The frames of the file the request's options make of its file: the job is
// run into memory (its frames chained, as one file of them all) and read
// back; the high-colour sprites, or those of the QL view asked for. Throws
// what the job and the reader throw; TStopped when stopped.
TAnimationFrames MakeAnimation(const TPreviewRequest& request, const TStopCheck& stopped);

// What the options would write for a file: the bytes of every output, the
// number of files and of (high-colour) sprites.
struct TSpriteMeasure {
  std::uint64_t Bytes = 0;
  std::size_t Files = 0;
  std::size_t Sprites = 0;
};
// Runs the job as a dry run: everything built and counted, nothing written.
// Throws what the job throws; TStopped when stopped.
TSpriteMeasure MeasureSprite(const std::filesystem::path& path, const TJobOptions& options,
                             const TStopCheck& stopped);

// Makes preview pictures on a thread of its own. The newest request wins: a
// new one drops the pictures asked for before, and work on them stops at its
// next row. Ready is emitted on the thread the loader lives on.
class TPreviewLoader : public QObject {
  Q_OBJECT

 public:
  explicit TPreviewLoader(QObject* parent = nullptr);
  // Drops the work and waits for the row in hand.
  ~TPreviewLoader() override;

  void Request(const TPreviewRequest& request);
  // Drops the work asked for: no picture comes for it.
  void Drop();
  // Whether a picture asked for has not come yet.
  bool Busy() const { return busy_; }
  // The request asked for last.
  const TPreviewRequest& Last() const { return last_; }

 signals:
  // The pictures for the newest request (MakePreview); on failure a white
  // canvas of the request's size as both and the failure's message.
  void Ready(const sprconv::TPreviewPicture& made, const QString& error);

 private:
  QThreadPool pool_;
  // The number of the newest request; work for any other stops.
  std::atomic<std::uint64_t> newest_{0};
  bool busy_ = false;
  TPreviewRequest last_;
};

}  // namespace sprconv

Q_DECLARE_METATYPE(sprconv::TPreviewPicture)

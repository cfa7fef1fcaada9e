/*
 * Keeps one image control in step with a current file and the window's options. File, view and
 * option changes lead to RequestPicture, which packs the state into a TPreviewRequest for loader_;
 * PictureReady stores the answer in made_ and shows it. Two further background works run beside
 * it: sizer_ measures the output and animator_ makes the frames to play. Their jobs work on
 * captured copies, and only the closures they return touch members and widgets. made_ stays
 * untouched by playing, so StopPlaying can put the still picture back from it.
 */
#include "preview_pane.h"

#include <QFileInfo>
#include <QLocale>
#include <QSignalBlocker>

#include <exception>
#include <utility>

#include "conversion/frame_list.h"
#include "conversion/input_images.h"
#include "option_settings.h"
#include "text/numbers.h"
#include "text/utf8_text.h"
#include "window_files.h"

namespace sprconv {
namespace {

// The options that the picture of the image depends on: its frame grid.
constexpr const char* kFrameOptions[] = {"frames", "frames-from", "margin", "spacing"};

// Whether the file's name is of a format that brings frames and durations
// of its own (a GIF): a hint for the options, taken without a look at the
// file on the window's thread.
bool FramesOfTheirOwn(const QString& path) {
  // ReadFormatOfName gives null for a name of no known format, which counts here as having no
  // frames of its own.
  const TInputFormat* format = ReadFormatOfName(ToPath(path));
  return format != nullptr && format->OwnTiming;
}

QString Escaped(const std::string& text) {
  return QString::fromStdString(EscapedText(text));
}

// Only exactly 1 takes the singular: 1 gives "1 byte", while 0 gives "0 bytes". Digits are grouped
// as the user's locale does it.
QString Count(std::uint64_t n, const char* one, const char* many) {
  return QStringLiteral("%1 %2").arg(QLocale().toString(static_cast<qulonglong>(n)),
                                     QLatin1String(n == 1 ? one : many));
}

}  // namespace

// CreateItems runs before the connections so that setting the initial checks starts nothing here.
// OfferQlViews comes last since it needs the finished items and their groups.
TPreviewPane::TPreviewPane(TImage& image, QWidget& panel, TWindowOptions& options, QObject* parent)
    : QObject(parent), image_(image), panel_(panel), options_(options) {
  CreateItems();
  connect(&loader_, &TPreviewLoader::Ready, this, &TPreviewPane::PictureReady);
  viewTimer_.setSingleShot(true);
  viewTimer_.setInterval(0);
  // The lambda leaves again at false, so a request from the timer can be skipped when the picture
  // would be the same.
  connect(&viewTimer_, &QTimer::timeout, this, [this] { RequestPicture(); });
  // Working out the size waits for a pause in the changes.
  measureTimer_.setSingleShot(true);
  // Each start() begins the 150 ms anew, so a run of quick changes is measured once, after the
  // last of them.
  measureTimer_.setInterval(150);
  connect(&measureTimer_, &QTimer::timeout, this, &TPreviewPane::Measure);
  // Single shot, because NextFrame starts it again with the duration of the frame it has just
  // shown.
  playTimer_.setSingleShot(true);
  connect(&playTimer_, &QTimer::timeout, this, &TPreviewPane::NextFrame);
  connect(&options_, &TWindowOptions::Changed, this, &TPreviewPane::OptionChanged);
  // Follows zooming from whatever source, such as the in and out items: zoom 3 checks
  // ZoomItems[2]. setChecked does not emit triggered, so this does not call SetZoom again.
  connect(&image_, &TImage::ZoomChanged, this, [this](int zoom) {
    (zoom == TImage::kFit ? ZoomFitItem : ZoomItems[zoom - 1]).setChecked(true);
    emit StatusChanged();
  });
  // The mask drops the alpha byte and the padding keeps six digits: 0xFF000A0C becomes "000A0C".
  // picking_ is cleared first, so a PickEnded that arrives after the pick does not report an empty
  // key as well.
  connect(&image_, &TImage::Picked, this, [this](QRgb colour) {
    picking_ = false;
    emit KeyPicked(QStringLiteral("%1").arg(colour & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper());
  });
  connect(&image_, &TImage::PickEnded, this, [this] {
    if (!picking_) return;
    picking_ = false;
    emit KeyPicked({});
  });
  OfferQlViews();
}

TPreviewPane::~TPreviewPane() = default;

// The order of the addAction calls on image_ is the order of the context menu, since
// ActionsContextMenu builds the menu from the widget's actions. Adding them there also makes their
// shortcuts known to that widget.
void TPreviewPane::CreateItems() {
  ShowImageItem.setText(QStringLiteral("Show &image"));
  ShowSpriteItem.setText(QStringLiteral("Show &sprite"));
  ShowQl4Item.setText(QStringLiteral("Show QL mode &4 sprite"));
  ShowQl8Item.setText(QStringLiteral("Show QL mode &8 sprite"));
  for (QAction* item : {&ShowImageItem, &ShowSpriteItem, &ShowQl4Item, &ShowQl8Item}) {
    item->setCheckable(true);
    viewGroup_.addAction(item);
    image_.addAction(item);
    // triggered comes from the user's choice, not from setChecked. Code that checks a view item
    // itself must therefore ask for the picture too, as OfferQlViews and StartPicking do.
    connect(item, &QAction::triggered, this, [this, item] { ViewChange(item); });
  }
  ShowImageItem.setChecked(true);
  image_.setContextMenuPolicy(Qt::ActionsContextMenu);

  auto* separator = new QAction(this);  // the pane owns it
  separator->setSeparator(true);
  image_.addAction(separator);
  ZoomFitItem.setText(QStringLiteral("Zoom to &fit"));
  ZoomFitItem.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
  // The level travels in the item's data, so one handler below serves the fitted item and the
  // numbered ones alike.
  ZoomFitItem.setData(TImage::kFit);
  std::vector<QAction*> levels{&ZoomFitItem};
  for (int zoom = 1; zoom <= TImage::kMaxZoom; ++zoom) {
    QAction& item = ZoomItems[zoom - 1];
    item.setText(QStringLiteral("Zoom &%1\u00D7").arg(zoom));
    // The digit keys have consecutive codes, so zoom 3 gives Ctrl+3. This holds only while
    // kMaxZoom is at most 9.
    item.setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + zoom)));
    item.setData(zoom);
    levels.push_back(&item);
  }
  for (QAction* item : levels) {
    item->setCheckable(true);
    zoomGroup_.addAction(item);
    image_.addAction(item);
    connect(item, &QAction::triggered, this,
            [this, item] { image_.SetZoom(item->data().toInt()); });
  }
  ZoomFitItem.setChecked(true);
  ZoomInItem.setText(QStringLiteral("Zoom &in"));
  // Where plus is the shifted equals key, the second shortcut zooms in without Shift.
  ZoomInItem.setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  ZoomOutItem.setText(QStringLiteral("Zoom &out"));
  ZoomOutItem.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
  for (QAction* item : {&ZoomInItem, &ZoomOutItem}) image_.addAction(item);
  connect(&ZoomInItem, &QAction::triggered, &image_, &TImage::ZoomIn);
  connect(&ZoomOutItem, &QAction::triggered, &image_, &TImage::ZoomOut);

  auto* separator2 = new QAction(this);  // the pane owns it
  separator2->setSeparator(true);
  image_.addAction(separator2);
  FrameGridItem.setText(QStringLiteral("Show frame &grid"));
  FrameGridItem.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  FrameGridItem.setCheckable(true);
  // Checked before toggled is connected, so reading the stored setting does not write it back; the
  // image must then be told by hand.
  FrameGridItem.setChecked(options_.WindowFlag(QLatin1String(kFrameGridKey), true));
  image_.SetGridShown(FrameGridItem.isChecked());
  connect(&FrameGridItem, &QAction::toggled, this, [this](bool on) {
    image_.SetGridShown(on);
    options_.SetValue(QLatin1String(kFrameGridKey),
                      on ? QStringLiteral("true") : QStringLiteral("false"));
  });
  PlayItem.setText(QStringLiteral("&Play animation"));
  PlayItem.setShortcut(QKeySequence(Qt::Key_F5));
  PlayItem.setCheckable(true);
  // Connected to toggled, not triggered, so setChecked from code starts or stops playing as well.
  // Places that only want to change the check mark block the item's signals.
  connect(&PlayItem, &QAction::toggled, this, &TPreviewPane::PlayToggled);
  PickKeyItem.setText(QStringLiteral("Pick colour &key from the image"));
  connect(&PickKeyItem, &QAction::triggered, this, &TPreviewPane::StartPicking);
  for (QAction* item : {&FrameGridItem, &PlayItem, &PickKeyItem}) image_.addAction(item);
}

// Choosing the same file again keeps an animation running but asks for the picture anew, as the
// file may have changed on disk.
void TPreviewPane::Show(const QString& path) {
  if (path.isEmpty()) return;
  const bool other = path != path_;
  path_ = path;
  if (other) {
    StopPlaying();
    // What the last file would write is of no interest any more.
    measureTimer_.stop();
    sizer_.Drop();
  }
  // Only the name for now; PictureReady adds the dimensions and bytes.
  fileStatus_ = ShownName(QFileInfo(path).fileName());
  RequestPicture(/*again=*/true);
  emit StatusChanged();
}

// StopPlaying comes first because it may show the still picture again, which image_.Clear() then
// removes. The busy cursor set by RequestPicture is taken off here too, without waiting for
// PictureReady.
void TPreviewPane::Clear() {
  StopPlaying();
  viewTimer_.stop();
  measureTimer_.stop();
  path_.clear();
  loader_.Drop();
  sizer_.Drop();
  made_ = {};
  madeError_.clear();
  image_.Clear();
  image_.SetCells({});
  image_.setToolTip(QString());
  image_.unsetCursor();
  fileStatus_.clear();
  spriteStatus_.clear();
  emit StatusChanged();
}

// The group is exclusive, so one view is checked at a time; the sprite is what remains when the
// other three are not.
TPreviewKind TPreviewPane::Kind() const {
  return ShowImageItem.isChecked() ? TPreviewKind::Image
         : ShowQl4Item.isChecked() ? TPreviewKind::Ql4
         : ShowQl8Item.isChecked() ? TPreviewKind::Ql8
                                   : TPreviewKind::Sprite;
}

// Gathers everything the picture is made from, so that RequestPicture can compare it with the last
// request through SamePicture.
TPreviewRequest TPreviewPane::Request() const {
  TPreviewRequest request;
  request.Path = ToPath(path_);
  request.Size = image_.size();
  request.Kind = Kind();
  // Options that do not fit together still give a picture: the main
  // controls' sprite, without frames.
  if (options_.JobOptions(request.Job, FramesOfTheirOwn(path_))) {
    // JobOptions returned a refusal. The job is reset so that nothing it may have filled in before
    // refusing is kept.
    request.Job = {};
    request.Job.Convert = options_.ConvertOptions();
  }
  // For the image, Texts carries only the options of its frame grid; the sprite views carry all of
  // them. Background is set for the sprite views alone, so PlayToggled must fill it in when it
  // starts from the image.
  if (request.Kind == TPreviewKind::Image) {
    for (const char* name : kFrameOptions) request.Texts.emplace(name, options_.Text(name));
  } else {
    request.Texts = options_.Texts();
    // The sprite as the system draws it: over what lies behind it, here the
    // panel's face.
    request.Background = panel_.palette().color(QPalette::Window).rgb();
  }
  return request;
}

// The picture waits for the timer, but the status is announced at once, since ViewStatus reads the
// checked item directly.
void TPreviewPane::ViewChange(QObject* /*sender*/) {
  viewTimer_.start();
  emit StatusChanged();
}

void TPreviewPane::OptionChanged(const QString& name) {
  // Done before the check for a file, so the QL items are right even while nothing is shown.
  if (name == QLatin1String("ql")) OfferQlViews();
  // If the grid item itself made this change, the check mark already agrees and setChecked emits
  // nothing, which ends the round trip.
  if (name == QLatin1String(kFrameGridKey))
    FrameGridItem.setChecked(options_.WindowFlag(QLatin1String(kFrameGridKey), true));
  // The window's own settings and the folder affect neither the picture nor the measured output,
  // so no work is started for them.
  if (name.startsWith(QLatin1String("window/")) || name == QLatin1String(kFolderKey)) return;
  if (path_.isEmpty()) return;
  // A picture the change does not touch is not made again (RequestPicture).
  viewTimer_.start();
  measureTimer_.start();
  // The item is already checked, so setChecked(true) would emit nothing; the direct call makes the
  // frames anew with the changed options.
  if (PlayItem.isChecked()) PlayToggled(true);
}

// An equal request is skipped while the loader is busy with it, or when it is idle, a picture
// exists and again is false. With again set, an idle loader reads the file once more; with no
// picture yet, it also gets another try.
void TPreviewPane::RequestPicture(bool again) {
  // Request() reads the current options, so this call already covers what a pending timer was
  // waiting for.
  viewTimer_.stop();
  if (path_.isEmpty()) return;
  const TPreviewRequest request = Request();
  // A click raises two events for one file: the picture is asked for once;
  // and an option that the picture does not depend on asks for none.
  if (SamePicture(loader_.Last(), request) &&
      (loader_.Busy() || (!again && !made_.Picture.isNull())))
    return;
  loader_.Request(request);
  image_.setCursor(Qt::BusyCursor);
}

// While frames are playing the result is only stored, not shown, so it does not interrupt them;
// StopPlaying shows it later.
void TPreviewPane::PictureReady(const TPreviewPicture& made, const QString& error) {
  made_ = made;
  madeError_ = error;
  madeBackground_ = loader_.Last().Background;
  image_.unsetCursor();
  if (!Playing()) {
    ShowStill();
    ShowCells();
  }
  QString file = ShownName(QFileInfo(path_).fileName());
  if (made_.ImageSize.isValid())
    file += QStringLiteral(": %1 \u00D7 %2 pixels")
                .arg(made_.ImageSize.width())
                .arg(made_.ImageSize.height());
  // QFileInfo reads the size from disk now and gives 0 for a file that is gone, so the status then
  // ends in "0 bytes".
  const qint64 bytes = QFileInfo(path_).size();
  file += QStringLiteral(", ") + Count(static_cast<std::uint64_t>(bytes), "byte", "bytes");
  if (!made_.CellsFault.isEmpty()) file += QStringLiteral("; no frames: ") + made_.CellsFault;
  fileStatus_ = file;
  // What would be written is worked out once the picture is there.
  if (!sizer_.Busy()) measureTimer_.start();
  emit StatusChanged();
}

// Without a picture the control is left as it is. Also called by StopPlaying to replace the last
// played frame.
void TPreviewPane::ShowStill() {
  if (made_.Picture.isNull()) return;
  // A file that cannot be shown leaves the preview white, and says why in it
  // and in its tooltip.
  if (madeError_.isEmpty())
    image_.ShowPicture(made_.Picture, madeBackground_, made_.Fitted);
  else
    image_.Show(made_.Picture, madeError_);
  image_.setToolTip(image_.Failure());
}

void TPreviewPane::ShowCells() {
  // Works on a copy: made_.Cells stays in image coordinates, so this can run again after playing
  // without scaling twice.
  std::vector<QRect> cells = made_.Cells;
  // A picture held reduced shows its cells reduced with it.
  const QSize picture = made_.Picture.size();
  const QSize image = made_.ImageSize;
  if (image.isValid() && madeError_.isEmpty() &&
      (picture.width() < image.width() || picture.height() < image.height())) {
    for (QRect& cell : cells) {
      // The product is taken in 64 bits, as a coordinate times a width can exceed an int.
      const auto sx = [&](int v) {
        return static_cast<int>(std::int64_t{v} * picture.width() / image.width());
      };
      const auto sy = [&](int v) {
        return static_cast<int>(std::int64_t{v} * picture.height() / image.height());
      };
      // Both edges are scaled, not the width, so neighbouring cells still meet. With 1000 pixels
      // reduced to 500, a cell at 10 of width 25 covers 5 to 16, and the next, at 35, starts at
      // 17. The 1 is taken off because QRect's second corner lies inside it.
      cell = QRect(QPoint(sx(cell.left()), sy(cell.top())),
                   QPoint(sx(cell.left() + cell.width()) - 1, sy(cell.top() + cell.height()) - 1));
    }
  }
  image_.SetCells(madeError_.isEmpty() ? std::move(cells) : std::vector<QRect>());
}

void TPreviewPane::OfferQlViews() {
  // As --ql asks, whether or not the other options fit together.
  const auto modes = ParseQlModes(options_.Text("ql"));
  // A text that ParseQlModes cannot read gives no modes, and both items are disabled.
  ShowQl4Item.setEnabled(modes && modes->Mode4);
  ShowQl8Item.setEnabled(modes && modes->Mode8);
  // A view that is no longer offered gives way to the sprite's.
  for (QAction* item : {&ShowQl4Item, &ShowQl8Item})
    if (item->isChecked() && !item->isEnabled()) {
      // The exclusive group unchecks the QL item. As setChecked emits no triggered, ViewChange is
      // called by hand.
      ShowSpriteItem.setChecked(true);
      ViewChange(&ShowSpriteItem);
    }
}

// Leaves without a result while a picture is loading; PictureReady starts measureTimer_ again once
// it has come.
void TPreviewPane::Measure() {
  // PlayToggled calls this directly, so a pending timeout is cancelled to avoid measuring twice.
  measureTimer_.stop();
  if (path_.isEmpty()) return;
  // After the picture, which the user waits for.
  if (loader_.Busy()) return;
  TJobOptions job;
  if (const auto refusal = options_.JobOptions(job, FramesOfTheirOwn(path_))) {
    // Drops any earlier measurement, so its result cannot replace the refusal in the status.
    sizer_.Drop();
    spriteStatus_ = Escaped(*refusal);
    emit StatusChanged();
    return;
  }
  spriteStatus_ = QStringLiteral("Sprite: working it out\u2026");
  emit StatusChanged();
  const std::filesystem::path path = ToPath(path_);
  // The job is captured by value, and the lambda is mutable because the frame list may be filled
  // into that copy.
  sizer_.Run([this, path, job](const TStopCheck& stopped) mutable -> TBackgroundWork::TDone {
    QString status;
    try {
      // The frame list file is read here, in the background work, and only if the job does not
      // hold its rectangles yet.
      if (!job.Frames.RectsFile.empty() && job.Frames.Rects.empty())
        job.Frames.Rects = ReadFrameList(job.Frames.RectsFile, job.MaxFrames).Frames;
      const TSpriteMeasure measure = MeasureSprite(path, job, stopped);
      const QString bytes = Count(measure.Bytes, "byte", "bytes");
      // One sprite in one file gives "Sprite: 512 bytes"; four frames in one file give "4 frames:
      // 1 file, 900 bytes".
      if (measure.Sprites <= 1 && measure.Files == 1)
        status = QStringLiteral("Sprite: ") + bytes;
      else
        status = QStringLiteral("%1: %2, %3")
                     .arg(Count(measure.Sprites, "frame", "frames"),
                          Count(measure.Files, "file", "files"), bytes);
    } catch (const TStopped&) {
      // A stop is passed on to the runner instead of being shown as a failure.
      throw;
    } catch (const std::exception& e) {
      status = QStringLiteral("Sprite: ") + Escaped(e.what());
    }
    return [this, status] {
      spriteStatus_ = status;
      emit StatusChanged();
    };
  });
}

// Also called by OptionChanged during play. Emptying frames_ makes Playing() false until the new
// frames arrive, and ViewStatus shows playStatus_ meanwhile.
void TPreviewPane::PlayToggled(bool on) {
  if (!on) {
    StopPlaying();
    return;
  }
  playTimer_.stop();
  frames_ = {};
  if (path_.isEmpty()) {
    // Without the blocker, unchecking would emit toggled and lead back into this method.
    const QSignalBlocker blocker(PlayItem);
    PlayItem.setChecked(false);
    return;
  }
  TPreviewRequest request = Request();
  if (TJobOptions job; options_.JobOptions(job, FramesOfTheirOwn(path_))) {
    // Nothing can be written: nothing is played. The status says why.
    const QSignalBlocker blocker(PlayItem);
    PlayItem.setChecked(false);
    // Called directly, not through the timer, so the refusal reaches the sprite status at once,
    // unless a picture is still loading.
    Measure();
    return;
  }
  // What is played is the output, so the image view plays the sprite's frames; the QL views keep
  // their own kind.
  if (request.Kind == TPreviewKind::Image) request.Kind = TPreviewKind::Sprite;
  request.Background = panel_.palette().color(QPalette::Window).rgb();
  playStatus_ = QStringLiteral("making the frames\u2026");
  emit StatusChanged();
  animator_.Run([this, request](const TStopCheck& stopped) mutable -> TBackgroundWork::TDone {
    TAnimationFrames frames;
    QString fault;
    try {
      if (!request.Job.Frames.RectsFile.empty() && request.Job.Frames.Rects.empty())
        request.Job.Frames.Rects =
            ReadFrameList(request.Job.Frames.RectsFile, request.Job.MaxFrames).Frames;
      frames = MakeAnimation(request, stopped);
      // NextFrame does nothing without frames, so an empty result is made a fault; otherwise the
      // item would stay checked with nothing playing.
      if (frames.Frames.empty()) fault = QStringLiteral("no frame to play");
    } catch (const TStopped&) {
      throw;
    } catch (const std::exception& e) {
      fault = Escaped(e.what());
    }
    return [this, frames = std::move(frames), fault, background = request.Background]() mutable {
      // Playing may have been switched off while the frames were being made; they are then thrown
      // away.
      if (!PlayItem.isChecked()) return;
      if (!fault.isEmpty()) {
        playStatus_ = QStringLiteral("cannot play: ") + fault;
        const QSignalBlocker blocker(PlayItem);
        PlayItem.setChecked(false);
        emit StatusChanged();
        return;
      }
      frames_ = std::move(frames);
      madeBackground_ = background;
      // The cells outline frames within the whole image and do not fit a single played frame.
      image_.SetCells({});
      // NextFrame steps before it shows, so starting from -1 makes frame 0 the first.
      frame_ = -1;
      playStatus_.clear();
      NextFrame();
    };
  });
}

void TPreviewPane::NextFrame() {
  if (frames_.Frames.empty()) return;
  // Wraps round: with three frames the index runs 0, 1, 2 and back to 0.
  frame_ = (frame_ + 1) % static_cast<int>(frames_.Frames.size());
  image_.ShowPicture(frames_.Frames[static_cast<std::size_t>(frame_)], madeBackground_);
  // Without durations each frame gets kStillFrameMs; otherwise Milliseconds must hold an entry for
  // every frame.
  const int ms = frames_.Milliseconds.empty()
                     ? kStillFrameMs
                     : frames_.Milliseconds[static_cast<std::size_t>(frame_)];
  playTimer_.start(ms);
  emit StatusChanged();
}

void TPreviewPane::StopPlaying() {
  animator_.Drop();
  playTimer_.stop();
  // Must be read before frames_ is emptied; it decides whether the still picture has to be put
  // back.
  const bool played = !frames_.Frames.empty();
  frames_ = {};
  playStatus_.clear();
  if (PlayItem.isChecked()) {
    // Keeps toggled from calling PlayToggled(false), which would come back here.
    const QSignalBlocker blocker(PlayItem);
    PlayItem.setChecked(false);
  }
  if (played) {
    // Playing replaced madeBackground_ with the animation's background, so the last request's is
    // restored before ShowStill uses it.
    madeBackground_ = loader_.Last().Background;
    ShowStill();
    ShowCells();
  }
  emit StatusChanged();
}

void TPreviewPane::StartPicking() {
  StopPlaying();
  // The key is a colour of the image, not of the sprite made of it.
  if (!ShowImageItem.isChecked()) {
    ShowImageItem.setChecked(true);
    // Checking the item emits no triggered, so the image is asked for here, without waiting for
    // viewTimer_.
    RequestPicture();
  }
  // While this is set, a PickEnded without a colour is reported as an empty key.
  picking_ = true;
  image_.SetPicking(true);
}

// Put together on each call from the live state, for example "Sprite, 2×, frame 3 of 8"; frame_
// counts from 0, hence the added 1.
QString TPreviewPane::ViewStatus() const {
  const TPreviewKind kind = Kind();
  QString view = kind == TPreviewKind::Image ? QStringLiteral("Image")
                 : kind == TPreviewKind::Ql4 ? QStringLiteral("QL mode 4")
                 : kind == TPreviewKind::Ql8 ? QStringLiteral("QL mode 8")
                                             : QStringLiteral("Sprite");
  view += image_.Zoom() == TImage::kFit ? QStringLiteral(", fit")
                                        : QStringLiteral(", %1\u00D7").arg(image_.Zoom());
  if (Playing()) {
    view += QStringLiteral(", frame %1 of %2").arg(frame_ + 1).arg(frames_.Frames.size());
    if (frames_.Milliseconds.empty()) view += QStringLiteral(" (not animated)");
  } else if (!playStatus_.isEmpty()) {
    view += QStringLiteral(", ") + playStatus_;
  }
  return view;
}

}  // namespace sprconv

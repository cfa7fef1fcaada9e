// A preview of what will be written: a GIF through the library, the frame
// grid drawn over the image, and the frames played as the animation will run
// (the sprites read back from the job's file, each for the polls its version
// gives), stoppable.
#include <QtTest>

#include <memory>

#include "conversion/job.h"
#include "conversion/job_options.h"
#include "form_fixture.h"
#include "gif_builder.h"
#include "output/stream.h"
#include "reading/byte_source.h"
#include "reading/sprite_reader.h"

using sctest::ToQString;
using sprconv::TForm1;

namespace {

// The sprites of the one file png2spr's job writes for the input (chained
// when it writes a file a frame), as the reader reads them back.
std::vector<sprconv::TSpriteImage> JobSprites(const std::filesystem::path& input,
                                              const sprconv::TOptionTexts& texts) {
  sprconv::TJobOptions job;
  if (const auto fault = sprconv::SettleJobOptions(texts, job, true))
    throw std::runtime_error(*fault);
  if (job.FileAFrame()) job.Chain = true;
  sprconv::TMemoryStream stream;
  sprconv::TJobContext context;
  context.Stream = &stream;
  sprconv::RunJob(input, job, context);
  const sprconv::TMemorySource source(stream.Bytes);
  std::vector<sprconv::TSpriteImage> sprites;
  for (const sprconv::TSpriteMember& member : sprconv::ReadSpriteChain(source))
    sprites.push_back(sprconv::ReadSpriteImage(source, member));
  return sprites;
}

QImage ImageOf(const sprconv::TSpriteImage& sprite) {
  QImage image(sprite.Header.Width, sprite.Header.Height, QImage::Format_RGBA8888);
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(image.scanLine(y), sprite.Rgba.data() + std::size_t(y) * image.width() * 4,
                std::size_t(image.width()) * 4);
  return image;
}

// Two frames of 6 x 4 from a palette of three colours, 1/10 and 2/10 of a
// second: the first all red, the second green with a blue stripe.
sctest::TBytes TwoFrameGif() {
  sctest::TGifRecipe gif;
  gif.Width = 6;
  gif.Height = 4;
  gif.Palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
  gif.Frames.push_back(
      {.Width = 6, .Height = 4, .Indices = std::vector<std::uint8_t>(24, 0), .Delay = 10});
  std::vector<std::uint8_t> second(24, 1);
  for (int x = 0; x < 6; ++x) second[6 + x] = 2;
  gif.Frames.push_back({.Width = 6, .Height = 4, .Indices = second, .Delay = 20});
  return sctest::BuildGif(gif);
}

// The colour of the preview control's pixel as the screen shows it.
QRgb Drawn(QWidget& control, QPoint at) {
  return control.grab().toImage().pixel(at) & 0xFFFFFF;
}

}  // namespace

class TPreviewFramesTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void GifThroughTheLibrary();
  void FrameGridOverTheImage();
  void PlaysAsTheAnimationRuns();
  void PlaysAGifAtItsDelays();
  void PlaysStillFramesAndStops();

 private:
  void Start(const QStringList& lines = {});

  std::unique_ptr<sctest::TTempDir> dir_;
  std::unique_ptr<sctest::TSettingsHome> settings_;
  std::unique_ptr<TForm1> form_;
};

void TPreviewFramesTest::init() {
  dir_ = std::make_unique<sctest::TTempDir>();
}

void TPreviewFramesTest::cleanup() {
  form_.reset();
  settings_.reset();
  dir_.reset();
}

void TPreviewFramesTest::Start(const QStringList& lines) {
  form_ = sctest::ShowFormIn(dir_->Path(), lines, settings_);
  QVERIFY(form_ != nullptr);
}

// A GIF shows its first frame as it looks, and the sprite the job makes of
// that frame, not "not a PNG file".
void TPreviewFramesTest::GifThroughTheLibrary() {
  const std::filesystem::path gif = *dir_ / "walk.gif";
  sctest::WriteFile(gif, TwoFrameGif());
  Start({"mode=16"});
  TForm1& form = *form_;
  QVERIFY(sctest::ChooseFile(form, "walk.gif"));
  QVERIFY(sctest::WaitForPreview(form));
  QCOMPARE(form.Img.Failure(), QString());
  QImage first(6, 4, QImage::Format_RGBA8888);
  first.fill(QColor(255, 0, 0));
  QCOMPARE(form.Img.Picture(), first);
  // At its own size, centred: (167 - 6) / 2, (151 - 4) / 2.
  QCOMPARE(form.Img.PreviewImage().pixel(80, 73) & 0xFFFFFF, 0xFF0000u);
  QCOMPARE(form.Img.PreviewImage().pixel(79, 73) & 0xFFFFFF, 0xFFFFFFu);
  QVERIFY2(form.FileStatus.text().startsWith("walk.gif: 6 × 4 pixels"),
           qPrintable(form.FileStatus.text()));

  form.ShowSpriteItem.trigger();
  QVERIFY(sctest::WaitForPreview(form));
  const std::vector<sprconv::TSpriteImage> sprites = JobSprites(gif, {{"mode", "16"}});
  QCOMPARE(sprites.size(), std::size_t{2});
  QCOMPARE(form.Img.Picture(), ImageOf(sprites[0]));
  // The status counts both frames of the animated pointer the GIF becomes.
  QTRY_VERIFY2(form.SpriteStatus.text().startsWith("2 frames: 1 file, "),
               qPrintable(form.SpriteStatus.text()));
}

void TPreviewFramesTest::FrameGridOverTheImage() {
  sctest::WritePatternPng(*dir_ / "sheet.png", 8, 4);
  Start({"frames=4x4"});
  TForm1& form = *form_;
  QVERIFY(sctest::ChooseFile(form, "sheet.png"));
  QVERIFY(sctest::WaitForPreview(form));
  QCOMPARE(form.Img.Cells(), (std::vector<QRect>{QRect(0, 0, 4, 4), QRect(4, 0, 4, 4)}));
  QTest::keyClick(&form.Files, Qt::Key_8, Qt::ControlModifier);
  // At 8x the picture is 64 x 32 at (51, 59): each cell outlined in the
  // grid's colour just inside its edges, the picture inside and outside.
  const QRect place = form.Img.PicturePlacement();
  QCOMPARE(place, QRect(51, 59, 64, 32));
  const QRgb grid = sprconv::TImage::kGridColour & 0xFFFFFF;
  for (const QPoint edge : {QPoint(51, 59), QPoint(51, 90), QPoint(82, 70), QPoint(60, 59),
                            QPoint(83, 70), QPoint(114, 90), QPoint(100, 59)})
    QVERIFY2(Drawn(form.Img, edge) == grid,
             qPrintable(QString("(%1, %2)").arg(edge.x()).arg(edge.y())));
  const QRgb inside = form.Img.PreviewImage().pixel(60, 70) & 0xFFFFFF;
  QCOMPARE(Drawn(form.Img, QPoint(60, 70)), inside);
  QVERIFY(inside != grid);
  QCOMPARE(Drawn(form.Img, QPoint(50, 70)), form.Img.PreviewImage().pixel(50, 70) & 0xFFFFFF);
  // Ctrl+G takes it away, and brings it back.
  QTest::keyClick(&form.Files, Qt::Key_G, Qt::ControlModifier);
  QCOMPARE(Drawn(form.Img, QPoint(51, 70)), form.Img.PreviewImage().pixel(51, 70) & 0xFFFFFF);
  QTest::keyClick(&form.Files, Qt::Key_G, Qt::ControlModifier);
  QCOMPARE(Drawn(form.Img, QPoint(51, 70)), grid);
  // Fitted too; and none without frames.
  QTest::keyClick(&form.Files, Qt::Key_0, Qt::ControlModifier);
  QCOMPARE(Drawn(form.Img, QPoint(79, 73)), grid);
  form.Settings.Set("frames", "");
  QVERIFY(sctest::WaitForPreview(form));
  QTRY_VERIFY(form.Img.Cells().empty());
  QCOMPARE(Drawn(form.Img, QPoint(79, 73)), form.Img.PreviewImage().pixel(79, 73) & 0xFFFFFF);
}

void TPreviewFramesTest::PlaysAsTheAnimationRuns() {
  const std::filesystem::path png = *dir_ / "walk.png";
  sctest::WritePatternPng(png, 12, 4);
  Start({"frames=4x4", "animate=\"100,200\"", "mode=16"});
  TForm1& form = *form_;
  QVERIFY(sctest::ChooseFile(form, "walk.png"));
  QVERIFY(sctest::WaitForPreview(form));
  const QImage still = form.Img.Picture();

  QTest::keyClick(&form.Files, Qt::Key_F5);
  QTRY_VERIFY(form.Preview.Playing());
  // The sprites of the file the job writes, in order, timed by their
  // versions: 5 and 10 polls, then 10 again for the last.
  const std::vector<sprconv::TSpriteImage> sprites =
      JobSprites(png, {{"frames", "4x4"}, {"animate", "100,200"}, {"mode", "16"}});
  QCOMPARE(sprites.size(), std::size_t{3});
  const sprconv::TAnimationFrames& frames = form.Preview.Frames();
  QCOMPARE(frames.Frames.size(), std::size_t{3});
  QCOMPARE(frames.Milliseconds, (std::vector<int>{100, 200, 200}));
  for (std::size_t k = 0; k < 3; ++k) QCOMPARE(frames.Frames[k], ImageOf(sprites[k]));
  // Shown in turn, round and round.
  QCOMPARE(form.Preview.PlayedFrame(), 0);
  QCOMPARE(form.Img.Picture(), frames.Frames[0]);
  QTRY_COMPARE(form.Preview.PlayedFrame(), 1);
  QCOMPARE(form.Img.Picture(), frames.Frames[1]);
  QTRY_COMPARE(form.Preview.PlayedFrame(), 2);
  QTRY_COMPARE(form.Preview.PlayedFrame(), 0);
  QVERIFY2(form.ViewStatus.text().contains("frame 1 of 3"), qPrintable(form.ViewStatus.text()));
  // F5 again stops it, and the still picture is back.
  QTest::keyClick(&form.Files, Qt::Key_F5);
  QVERIFY(!form.Preview.Playing());
  QVERIFY(!form.PlayItem.isChecked());
  QCOMPARE(form.Img.Picture(), still);
  QCOMPARE(form.Img.Cells().size(), std::size_t{3});
}

void TPreviewFramesTest::PlaysAGifAtItsDelays() {
  const std::filesystem::path gif = *dir_ / "walk.gif";
  sctest::WriteFile(gif, TwoFrameGif());
  Start();
  TForm1& form = *form_;
  QVERIFY(sctest::ChooseFile(form, "walk.gif"));
  QVERIFY(sctest::WaitForPreview(form));
  form.PlayItem.trigger();
  QTRY_VERIFY(form.Preview.Playing());
  QCOMPARE(form.Preview.Frames().Milliseconds, (std::vector<int>{100, 200}));
  const std::vector<sprconv::TSpriteImage> sprites = JobSprites(gif, {});
  QCOMPARE(form.Preview.Frames().Frames.size(), sprites.size());
  QCOMPARE(form.Preview.Frames().Frames[1], ImageOf(sprites[1]));
  // Escape stops it.
  QTest::keyClick(&form.Files, Qt::Key_Escape);
  QVERIFY(!form.Preview.Playing());
}

void TPreviewFramesTest::PlaysStillFramesAndStops() {
  sctest::WritePatternPng(*dir_ / "tiles.png", 8, 4);
  sctest::WritePatternPng(*dir_ / "other.png", 3, 3);
  Start({"frames=4x4", "ql=4"});
  TForm1& form = *form_;
  QVERIFY(sctest::ChooseFile(form, "tiles.png"));
  QVERIFY(sctest::WaitForPreview(form));
  // Frames that are not animated: shown one after another all the same,
  // and said so. The QL view plays the QL versions.
  form.ShowQl4Item.trigger();
  QVERIFY(sctest::WaitForPreview(form));
  form.PlayItem.trigger();
  QTRY_VERIFY(form.Preview.Playing());
  QVERIFY(form.Preview.Frames().Milliseconds.empty());
  QCOMPARE(form.Preview.Frames().Frames.size(), std::size_t{2});
  const std::vector<sprconv::TSpriteImage> sprites =
      JobSprites(*dir_ / "tiles.png", {{"frames", "4x4"}, {"ql", "4"}});
  QCOMPARE(sprites.size(), std::size_t{4});  // each frame, then its QL version
  QCOMPARE(sprites[1].Mode, sprconv::cmQL4);
  QCOMPARE(form.Preview.Frames().Frames[0], ImageOf(sprites[1]));
  QCOMPARE(form.Preview.Frames().Frames[1], ImageOf(sprites[3]));
  QVERIFY2(form.ViewStatus.text().contains("(not animated)"), qPrintable(form.ViewStatus.text()));
  // Another file stops it.
  QVERIFY(sctest::ChooseFile(form, "other.png"));
  QVERIFY(!form.Preview.Playing());
  QVERIFY(!form.PlayItem.isChecked());
  QVERIFY(sctest::WaitForPreview(form));
}

QTEST_MAIN(TPreviewFramesTest)
#include "preview_frames_test.moc"

// The preview as a view: it grows with the window (the seed's places kept at
// the smallest size), zooms to fit or 1x to 8x with sharp pixels by menu,
// keys and Ctrl with the mouse wheel, can be dragged when larger than
// itself, draws a checkerboard behind transparent pixels, and shows the QL
// versions of a sprite as the job writes them. Checked on the pixels drawn.
#include <QAction>
#include <QWheelEvent>
#include <QtTest>

#include <map>
#include <memory>

#include "conversion/job.h"
#include "conversion/job_options.h"
#include "form_fixture.h"
#include "output/stream.h"
#include "png/png_image.h"
#include "png_builder.h"
#include "reading/byte_source.h"
#include "reading/sprite_reader.h"

using sctest::ToQString;
using sprconv::TForm1;
using sprconv::TImage;

namespace {

constexpr QRgb kWhite = 0xFFFFFFu;

QRgb Rgb(QRgb c) {
  return c & 0xFFFFFFu;
}

// The checkerboard's colour at (x, y) from its corner: the background in the
// first 8 x 8 square, each channel times 4/5 in the next.
QRgb Checker(QRgb background, int x, int y) {
  if ((x / 8 + y / 8) % 2 == 0) return Rgb(background);
  return qRgb(qRed(background) * 4 / 5, qGreen(background) * 4 / 5, qBlue(background) * 4 / 5) &
         0xFFFFFFu;
}

// (c * a + d * (255 - a) + 127) / 255 for each channel: the preview's blend.
QRgb Blend(const std::uint8_t* rgba, QRgb under) {
  const unsigned a = rgba[3];
  const auto one = [&](unsigned c, int d) {
    return static_cast<int>((c * a + static_cast<unsigned>(d) * (255 - a) + 127) / 255);
  };
  return qRgb(one(rgba[0], qRed(under)), one(rgba[1], qGreen(under)), one(rgba[2], qBlue(under))) &
         0xFFFFFFu;
}

// Compares every pixel of the preview with what a picture of width x height
// RGBA pixels, each drawn as a square of zoom x zoom with its top-left corner
// at topLeft, over the checkerboard of background, shows; background
// elsewhere. Names the first pixel that differs.
void CompareZoomed(const QImage& bitmap, const std::vector<std::uint8_t>& rgba, int width,
                   int height, int zoom, QPoint topLeft, QRgb background) {
  const QRect placement(topLeft, QSize(width * zoom, height * zoom));
  for (int y = 0; y < bitmap.height(); ++y) {
    for (int x = 0; x < bitmap.width(); ++x) {
      QRgb expected = Rgb(background);
      if (placement.contains(x, y)) {
        const int sx = (x - topLeft.x()) / zoom;
        const int sy = (y - topLeft.y()) / zoom;
        expected = Blend(&rgba[(static_cast<std::size_t>(sy) * width + sx) * 4],
                         Checker(background, x - topLeft.x(), y - topLeft.y()));
      }
      const QRgb actual = Rgb(bitmap.pixel(x, y));
      if (actual != expected)
        QFAIL(qPrintable(QString("preview pixel (%1, %2) is %3, expected %4")
                             .arg(x)
                             .arg(y)
                             .arg(actual, 6, 16, QLatin1Char('0'))
                             .arg(expected, 6, 16, QLatin1Char('0'))));
    }
  }
}

// A picture with every alpha from opaque to clear, and colours that differ.
std::vector<std::uint8_t> GlowRgba(int width, int height) {
  std::vector<std::uint8_t> rgba =
      sctest::PatternRgba(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  for (std::size_t i = 0; i < rgba.size() / 4; ++i)
    rgba[i * 4 + 3] = static_cast<std::uint8_t>(255 - (i * 37) % 256);
  return rgba;
}

void Wheel(QWidget& widget, int delta, Qt::KeyboardModifiers modifiers) {
  const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
  QWheelEvent event(at, widget.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&widget, &event);
}

void Mouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                    Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

}  // namespace

class TPreviewViewTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void GrowsWithTheWindow();
  void ZoomSharpPixels();
  void DragWhenLarger();
  void Checkerboard();
  void QlVersions();
  void LargePicturesHeldReduced();

 private:
  // Starts the window in the test's folder from a settings file of these lines.
  void Start(const QStringList& lines = {});
  // Chooses the file and waits for its picture.
  void Preview(const QString& name);

  std::unique_ptr<sctest::TTempDir> dir_;
  std::unique_ptr<sctest::TSettingsHome> settings_;
  std::unique_ptr<TForm1> form_;
};

void TPreviewViewTest::init() {
  dir_ = std::make_unique<sctest::TTempDir>();
}

void TPreviewViewTest::cleanup() {
  form_.reset();
  settings_.reset();
  dir_.reset();
}

void TPreviewViewTest::Start(const QStringList& lines) {
  form_ = sctest::ShowFormIn(dir_->Path(), lines, settings_);
  QVERIFY(form_ != nullptr);
}

void TPreviewViewTest::Preview(const QString& name) {
  QVERIFY(sctest::ChooseFile(*form_, name));
  QVERIFY(sctest::WaitForPreview(*form_));
  QCOMPARE(form_->Img.toolTip(), QString());
}

void TPreviewViewTest::GrowsWithTheWindow() {
  const std::vector<std::uint8_t> rgba = sctest::PatternRgba(300, 200);
  sctest::WriteFile(*dir_ / "wide.png", sctest::BuildRgbaPng(300, 200, rgba));
  Start();
  TForm1& form = *form_;
  std::map<QString, QRect> seed;
  for (const QWidget* control : form.findChildren<QWidget*>())
    if (!control->objectName().isEmpty() && !control->objectName().startsWith("qt_") &&
        control->window() == &form)
      seed[control->objectName()] = control->geometry();
  Preview("wide.png");
  // At the smallest size a 300 x 200 picture is reduced to 167 wide.
  QCOMPARE(form.Img.size(), QSize(167, 151));

  // The client area made 800 x 600 (the window holds the menu bar, the path
  // field and the status bar besides).
  form.resize(form.size() - form.ClientArea.size() + QSize(800, 600));
  QTRY_COMPARE(form.ClientArea.size(), QSize(800, 600));
  // 313 more pixels across: a quarter each for the lists, the rest for the
  // preview; 276 more down for all three. The rest keep their distance from
  // the bottom, the buttons also from the right.
  QCOMPARE(form.Dirs.geometry(), QRect(8, 8, 145 + 78, 97 + 276));
  QCOMPARE(form.DriveComboBox1.geometry(), QRect(8, 114 + 276, 145 + 78, 19));
  QCOMPARE(form.FilterComboBox1.geometry(), QRect(8, 140 + 276, 145 + 78, 21));
  QCOMPARE(form.Files.geometry(), QRect(160 + 78, 8, 145 + 78, 153 + 276));
  QCOMPARE(form.Panel1.geometry(), QRect(312 + 156, 8, 169 + 157, 153 + 276));
  QCOMPARE(form.Img.geometry(), QRect(1, 1, 324, 427));
  QCOMPARE(form.GroupBox2.geometry(), QRect(8, 168 + 276, 105, 73));
  QCOMPARE(form.GroupBox5.geometry(), QRect(8, 248 + 276, 145, 70));
  QCOMPARE(form.ConvertButton.geometry(), QRect(392 + 313, 293 + 276, 91, 25));
  // Now the picture fits at its own size, centred.
  CompareZoomed(form.Img.PreviewImage(), rgba, 300, 200, 1, {12, 113}, kWhite);
  QCOMPARE(form.Img.PreviewImage().size(), QSize(324, 427));

  // Back to the smallest size: every control in its seed's place again; no
  // smaller than that.
  form.resize(300, 200);
  QTRY_COMPARE(form.ClientArea.size(), QSize(487, 324));
  for (const QWidget* control : form.findChildren<QWidget*>())
    if (seed.contains(control->objectName()))
      QCOMPARE(control->geometry(), seed[control->objectName()]);
  QVERIFY(seed.size() >= 31);
  QCOMPARE(form.Img.PreviewImage().size(), QSize(167, 151));
}

void TPreviewViewTest::ZoomSharpPixels() {
  const std::vector<std::uint8_t> rgba = GlowRgba(4, 3);
  sctest::WriteFile(*dir_ / "tiny.png", sctest::BuildRgbaPng(4, 3, rgba));
  Start();
  TForm1& form = *form_;
  Preview("tiny.png");
  QCOMPARE(form.Img.Zoom(), TImage::kFit);
  QVERIFY(form.ZoomFitItem.isChecked());
  CompareZoomed(form.Img.PreviewImage(), rgba, 4, 3, 1, {81, 74}, kWhite);

  // Ctrl with the wheel away: 2x (1x would look as fitted), then 3x; the
  // wheel alone does nothing.
  Wheel(form.Img, 120, Qt::NoModifier);
  QCOMPARE(form.Img.Zoom(), TImage::kFit);
  Wheel(form.Img, 120, Qt::ControlModifier);
  Wheel(form.Img, 120, Qt::ControlModifier);
  QCOMPARE(form.Img.Zoom(), 3);
  QVERIFY(form.ZoomItems[2].isChecked());
  CompareZoomed(form.Img.PreviewImage(), rgba, 4, 3, 3, {77, 71}, kWhite);

  // Keys: Ctrl+8, Ctrl+- (7x), Ctrl+0 (fitted), Ctrl++ (2x).
  QTest::keyClick(&form, Qt::Key_8, Qt::ControlModifier);
  QCOMPARE(form.Img.Zoom(), 8);
  CompareZoomed(form.Img.PreviewImage(), rgba, 4, 3, 8, {67, 63}, kWhite);
  QTest::keyClick(&form, Qt::Key_Minus, Qt::ControlModifier);
  QCOMPARE(form.Img.Zoom(), 7);
  QTest::keyClick(&form, Qt::Key_0, Qt::ControlModifier);
  QCOMPARE(form.Img.Zoom(), TImage::kFit);
  QTest::keyClick(&form, Qt::Key_Plus, Qt::ControlModifier);
  QCOMPARE(form.Img.Zoom(), 2);
  QVERIFY(form.ZoomItems[1].isChecked());

  // The zoom stays for the next picture, and for the sprite view.
  form.Mode64Button.click();
  form.ShowSpriteItem.trigger();
  QVERIFY(sctest::WaitForPreview(form));
  const QRgb face = form.Panel1.palette().color(QPalette::Window).rgb();
  CompareZoomed(form.Img.PreviewImage(), rgba, 4, 3, 2, {79, 72}, face);

  // The menu: down to 1x, and back to fitted from the wheel towards the user.
  form.ZoomItems[0].trigger();
  QCOMPARE(form.Img.Zoom(), 1);
  Wheel(form.Img, -120, Qt::ControlModifier);
  QCOMPARE(form.Img.Zoom(), TImage::kFit);
  QVERIFY(form.ZoomFitItem.isChecked());
}

void TPreviewViewTest::DragWhenLarger() {
  const std::vector<std::uint8_t> rgba = sctest::PatternRgba(400, 300);
  sctest::WriteFile(*dir_ / "large.png", sctest::BuildRgbaPng(400, 300, rgba));
  Start();
  TForm1& form = *form_;
  Preview("large.png");
  // From fitted, one step in is 1x: the middle of the picture, pixel for pixel.
  form.ZoomInItem.trigger();
  QCOMPARE(form.Img.Zoom(), 1);
  CompareZoomed(form.Img.PreviewImage(), rgba, 400, 300, 1, {-116, -74}, kWhite);

  // Dragged 10 right and 5 down; then far beyond the corner, where it stops
  // with the picture's corner at the control's.
  Mouse(form.Img, QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton);
  Mouse(form.Img, QEvent::MouseMove, {60, 55}, Qt::LeftButton);
  CompareZoomed(form.Img.PreviewImage(), rgba, 400, 300, 1, {-106, -69}, kWhite);
  Mouse(form.Img, QEvent::MouseMove, {1000, 1000}, Qt::LeftButton);
  Mouse(form.Img, QEvent::MouseButtonRelease, {1000, 1000}, Qt::NoButton);
  CompareZoomed(form.Img.PreviewImage(), rgba, 400, 300, 1, {0, 0}, kWhite);
}

void TPreviewViewTest::Checkerboard() {
  // Fully transparent: nothing but the checkerboard where the picture lies.
  const std::vector<std::uint8_t> clear(20 * 20 * 4, 0);
  sctest::WriteFile(*dir_ / "clear.png", sctest::BuildRgbaPng(20, 20, clear));
  const std::vector<std::uint8_t> glow = GlowRgba(30, 17);
  sctest::WriteFile(*dir_ / "glow.png", sctest::BuildRgbaPng(30, 17, glow));
  Start();
  TForm1& form = *form_;
  Preview("clear.png");
  const QImage& shown = form.Img.PreviewImage();
  QCOMPARE(Rgb(shown.pixel(73, 65)), kWhite);
  QCOMPARE(Rgb(shown.pixel(81, 65)), 0xCCCCCCu);
  QCOMPARE(Rgb(shown.pixel(81, 73)), kWhite);
  QCOMPARE(Rgb(shown.pixel(92, 84)), kWhite);
  QCOMPARE(Rgb(shown.pixel(93, 84)), kWhite);  // beyond the picture
  CompareZoomed(shown, clear, 20, 20, 1, {73, 65}, kWhite);

  // Faint pixels show against both squares; at 4x the squares stay 8 pixels.
  Preview("glow.png");
  CompareZoomed(form.Img.PreviewImage(), glow, 30, 17, 1, {68, 67}, kWhite);
  form.ZoomItems[3].trigger();
  CompareZoomed(form.Img.PreviewImage(), glow, 30, 17, 4, {23, 41}, kWhite);
}

// A grey PNG of 8193 x 8192 pixels, one more column than the preview holds
// whole: black, its right half from column 4096 on white.
std::vector<std::uint8_t> HugePng() {
  constexpr std::uint32_t width = 8193, height = 8192;
  std::vector<std::uint8_t> png(sprconv::kPngSignature.begin(), sprconv::kPngSignature.end());
  const std::vector<std::uint8_t> ihdr = {
      0, 0, width >> 8, width & 0xFF, 0, 0, height >> 8, height & 0xFF, 8, 0, 0, 0, 0};
  std::vector<std::uint8_t> row(width + 1, 0);  // filter type 0, then the samples
  std::fill(row.begin() + 1 + width / 2, row.end(), 0xFF);
  std::vector<std::uint8_t> rows;
  for (std::uint32_t y = 0; y < height; ++y) rows.insert(rows.end(), row.begin(), row.end());
  for (const std::vector<std::uint8_t>& chunk :
       {sctest::Chunk("IHDR", ihdr), sctest::Chunk("IDAT", sctest::Zlib(rows)),
        sctest::Chunk("IEND", {})})
    png.insert(png.end(), chunk.begin(), chunk.end());
  return png;
}

// A black PNG of width x 1 grey pixels.
std::vector<std::uint8_t> RowPng(std::uint32_t width) {
  std::vector<std::uint8_t> png(sprconv::kPngSignature.begin(), sprconv::kPngSignature.end());
  const std::vector<std::uint8_t> ihdr = {static_cast<std::uint8_t>(width >> 24),
                                          static_cast<std::uint8_t>(width >> 16),
                                          static_cast<std::uint8_t>(width >> 8),
                                          static_cast<std::uint8_t>(width),
                                          0,
                                          0,
                                          0,
                                          1,
                                          8,
                                          0,
                                          0,
                                          0,
                                          0};
  for (const std::vector<std::uint8_t>& chunk :
       {sctest::Chunk("IHDR", ihdr),
        sctest::Chunk("IDAT", sctest::Zlib(sctest::FilteredRows(1, width, 0))),
        sctest::Chunk("IEND", {})})
    png.insert(png.end(), chunk.begin(), chunk.end());
  return png;
}

// A picture of more than 8192 x 8192 pixels, the image and its sprite alike,
// is held reduced to 8192 x 8191: it shows fitted, and zoomed at 1x shows the
// reduced picture's middle, where black meets white.
void TPreviewViewTest::LargePicturesHeldReduced() {
  sctest::WriteFile(*dir_ / "huge.png", HugePng());
  Start();
  TForm1& form = *form_;
  Preview("huge.png");
  for (QAction* view : {&form.ShowImageItem, &form.ShowSpriteItem}) {
    const QByteArray what = view->text().toUtf8();
    view->trigger();
    form.ZoomFitItem.trigger();
    QVERIFY2(sctest::WaitForPreview(form), what);
    QVERIFY2(form.Img.toolTip().isEmpty(), what);
    // Fitted: black left of the middle, white right of it.
    const QImage fitted = form.Img.PreviewImage();
    const int centre = fitted.width() / 2, middle = fitted.height() / 2;
    QVERIFY2(Rgb(fitted.pixel(centre - 20, middle)) == 0u, what);
    QVERIFY2(Rgb(fitted.pixel(centre + 20, middle)) == kWhite, what);
    // At 1x the held picture's middle: column 4095 of 8192 is the first
    // white one (the reduction puts columns 0 and 1 of the image together).
    form.ZoomItems[0].trigger();
    const QImage zoomed = form.Img.PreviewImage();
    QVERIFY2(Rgb(zoomed.pixel(centre - 2, middle)) == 0u, what);
    QVERIFY2(Rgb(zoomed.pixel(centre + 1, middle)) == kWhite, what);
  }
  // A row of 2^26 pixels is no more than the preview holds, but more than a
  // picture's row can be: refused, not a crash.
  sctest::WriteFile(*dir_ / "row.png", RowPng(std::uint32_t{1} << 26));
  form.FilterComboBox1.setCurrentIndex(1);  // read the folder again: row.png is listed
  form.FilterComboBox1.setCurrentIndex(0);
  form.ShowImageItem.trigger();
  QVERIFY(sctest::ChooseFile(form, "row.png"));
  QVERIFY(sctest::WaitForPreview(form));
  QCOMPARE(form.Img.toolTip(), QStringLiteral("too large to show: 67108864 x 1 pixels"));
  // Nor can a sprite be that wide.
  form.ShowSpriteItem.trigger();
  QVERIFY(sctest::WaitForPreview(form));
  QVERIFY2(form.Img.toolTip().startsWith("Image too large: a sprite of 67108864 x 1 pixels"),
           qPrintable(form.Img.toolTip()));
}

void TPreviewViewTest::QlVersions() {
  const std::vector<std::uint8_t> rgba = GlowRgba(8, 6);
  const std::filesystem::path png = *dir_ / "ball.png";
  sctest::WriteFile(png, sctest::BuildRgbaPng(8, 6, rgba));
  sctest::WriteFile(*dir_ / "huge.png", HugePng());
  Start({"ql=\"4,8\"", "mode=64", "dither=true"});
  TForm1& form = *form_;
  QVERIFY(form.ShowQl4Item.isEnabled() && form.ShowQl8Item.isEnabled());

  // What the job writes: the sprite, then its QL mode 4 and mode 8 versions.
  sprconv::TJobOptions job;
  QVERIFY(!sprconv::SettleJobOptions({{"ql", "4,8"}, {"mode", "64"}, {"dither", "true"}}, job));
  sprconv::TMemoryStream file;
  sprconv::TJobContext context;
  context.Stream = &file;
  QCOMPARE(sprconv::RunJob(png, job, context).Outputs.size(), std::size_t{1});
  const sprconv::TMemorySource source(file.Bytes);
  const std::vector<sprconv::TSpriteMember> members = sprconv::ReadSpriteChain(source);
  QCOMPARE(members.size(), std::size_t{3});

  const QRgb face = form.Panel1.palette().color(QPalette::Window).rgb();
  QVERIFY(sctest::ChooseFile(form, "ball.png"));
  QVERIFY(sctest::WaitForPreview(form));
  form.ZoomItems[1].trigger();  // 2x
  for (int k = 1; k <= 2; ++k) {
    (k == 1 ? form.ShowQl4Item : form.ShowQl8Item).trigger();
    QVERIFY(sctest::WaitForPreview(form));
    QCOMPARE(form.Img.toolTip(), QString());
    const sprconv::TSpriteImage ql =
        sprconv::ReadSpriteImage(source, members[static_cast<std::size_t>(k)]);
    QCOMPARE(ql.Mode, k == 1 ? sprconv::cmQL4 : sprconv::cmQL8);
    const int w = ql.Header.Width;
    const int h = ql.Header.Height;
    CompareZoomed(form.Img.PreviewImage(), ql.Rgba, w, h, 2, {(167 - 2 * w) / 2, (151 - 2 * h) / 2},
                  face);
  }
  // An image of more than 8192 x 8192 pixels is not held for a QL view, which
  // is built whole: refused from its header, before anything is decoded.
  QVERIFY(sctest::ChooseFile(form, "huge.png"));
  QVERIFY(sctest::WaitForPreview(form));
  QCOMPARE(form.Img.toolTip(),
           QStringLiteral("too large to show in a QL mode: 8193 x 8192 pixels (at most 67108864)"));
  QVERIFY(sctest::ChooseFile(form, "ball.png"));
  QVERIFY(sctest::WaitForPreview(form));

  // --ql no longer asks for mode 8: its view gives way to the sprite's.
  form.OpenOptions();
  QVERIFY(form.OptionsDialog() != nullptr);
  auto* ql = form.OptionsDialog()->findChild<QWidget*>("ql");
  QVERIFY(ql != nullptr);
  QMetaObject::invokeMethod(ql, "setEditText", Q_ARG(QString, QStringLiteral("4")));
  form.OptionsDialog()->accept();
  QVERIFY(form.ShowQl4Item.isEnabled() && !form.ShowQl8Item.isEnabled());
  QVERIFY(form.ShowSpriteItem.isChecked());
  QTRY_COMPARE(settings_->Value("ql"), QStringLiteral("4"));
}

QTEST_MAIN(TPreviewViewTest)
#include "preview_view_test.moc"

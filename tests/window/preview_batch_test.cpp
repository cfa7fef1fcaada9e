// The preview of the file list's current file, as the image or as the
// sprite, made off the event thread, and why it failed drawn in it; and the
// batch conversion of the selected files with the options of the controls, on
// worker threads, with its refusal of options it cannot use, its report of
// failures in natural order and its cancel.
#include <sys/stat.h>

#include <QCheckBox>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <set>

#include "conversion/convert_file.h"
#include "conversion/job_options.h"
#include "conversion/job_plan.h"
#include "conversion/sprite_builder.h"
#include "conversion/sprite_warnings.h"
#include "files.h"
#include "form_fixture.h"
#include "library_sprite.h"
#include "output/assembly_sprite.h"
#include "reading/sprite_reader.h"
#include "temp_dir.h"
#include "version.h"

using sctest::ToQString;
using sprconv::TForm1;

namespace {

constexpr QRgb kWhite = 0xFFFFFF;

QByteArray ToBytes(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

std::vector<std::uint8_t> FromBytes(const QByteArray& bytes) {
  return {bytes.begin(), bytes.end()};
}

// The colours a picture shows: its RGBA without the alpha.
QByteArray RgbOf(const std::vector<std::uint8_t>& rgba) {
  QByteArray rgb;
  for (std::size_t i = 0; i < rgba.size(); i += 4)
    rgb.append(reinterpret_cast<const char*>(&rgba[i]), 3);
  return rgb;
}

// A picture with opaque, half and fully transparent pixels.
std::vector<std::uint8_t> MaskedRgba(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> rgba = sctest::PatternRgba(width, height);
  for (std::uint32_t i = 0; i < width * height; ++i)
    rgba[i * 4 + 3] = static_cast<std::uint8_t>(i % 3 == 0 ? 0 : i % 3 == 1 ? 255 : 100);
  return rgba;
}

// Compares the preview bitmap with a picture expected at topLeft on the
// background (white unless given); names the first pixel that differs.
void ComparePreview(const QImage& bitmap, QPoint topLeft, QSize size, const QByteArray& rgb,
                    QRgb background = kWhite) {
  QCOMPARE(bitmap.size(), QSize(167, 151));
  for (int y = 0; y < bitmap.height(); ++y) {
    for (int x = 0; x < bitmap.width(); ++x) {
      const int px = x - topLeft.x();
      const int py = y - topLeft.y();
      QRgb expected = background & 0xFFFFFF;
      if (px >= 0 && py >= 0 && px < size.width() && py < size.height()) {
        const auto* c = reinterpret_cast<const std::uint8_t*>(rgb.constData()) +
                        (static_cast<qsizetype>(py) * size.width() + px) * 3;
        expected = qRgb(c[0], c[1], c[2]) & 0xFFFFFF;
      }
      const QRgb actual = bitmap.pixel(x, y) & 0xFFFFFF;
      if (actual != expected)
        QFAIL(qPrintable(QString("preview pixel (%1, %2) is %3, expected %4")
                             .arg(x)
                             .arg(y)
                             .arg(actual, 6, 16, QLatin1Char('0'))
                             .arg(expected, 6, 16, QLatin1Char('0'))));
    }
  }
}

// The sprite file the options give for a PNG file, built by the conversion's
// own steps; palette and grey+alpha images through their rendering.
std::vector<std::uint8_t> ExpectedSprite(const std::filesystem::path& png,
                                         const sprconv::TConvertOptions& options) {
  return sctest::LibrarySprite(sctest::ReadFile(png), options,
                               sprconv::SpriteNameFor(png, options));
}

// A 3 x 2 palette image with tRNS: index 2 transparent, index 3 half.
std::vector<std::uint8_t> PaletteWithTrns() {
  return sctest::BuildPng({.Width = 3,
                           .Height = 2,
                           .ColorType = 3,
                           .Samples = {0, 1, 2, 3, 0, 1},
                           .Palette = {255, 0, 0, 0, 128, 0, 0, 0, 255, 10, 20, 30},
                           .Trns = {255, 255, 0, 128}});
}

QStringList FolderContents(const std::filesystem::path& folder) {
  QStringList names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names << ToQString(entry.path().filename());
  names.sort();
  return names;
}

QList<int> SelectedRows(const QListWidget& list) {
  QList<int> rows;
  for (int i = 0; i < list.count(); ++i)
    if (list.item(i)->isSelected()) rows << i;
  return rows;
}

// Selects the named entries of the file list, the first of them made current,
// once the list has read its folder.
[[nodiscard]] bool SelectFiles(TForm1& form, const QStringList& names) {
  if (!sctest::WaitForFiles(form)) return false;
  form.Files.clearSelection();
  for (qsizetype i = names.size() - 1; i >= 0; --i) {
    const int row = sctest::RowOf(form.Files, names[i]);
    if (row < 0) return false;
    form.Files.setCurrentRow(row, QItemSelectionModel::Select);
  }
  return true;
}

// The picture of one colour, width x height pixels of R, G, B, A.
std::vector<std::uint8_t> Flat(std::uint32_t width, std::uint32_t height,
                               std::array<std::uint8_t, 4> colour) {
  return sctest::Repeat(sctest::TBytes(colour.begin(), colour.end()), std::size_t{width} * height);
}

// Every pixel of the picture as a block of 2 x 2 pixels.
std::vector<std::uint8_t> Doubled(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                  std::uint32_t height) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t y = 0; y < height * 2; ++y)
    for (std::uint32_t x = 0; x < width * 2; ++x)
      for (int c = 0; c < 4; ++c) out.push_back(rgba[(y / 2 * width + x / 2) * 4 + c]);
  return out;
}

// The sprite the options make of a PNG file, read back from its binary file
// by the sprite reader: what SMSQ/E gets.
sprconv::TSpriteImage ReadBack(const std::filesystem::path& png,
                               const sprconv::TConvertOptions& options) {
  sprconv::TConvertOptions binary = options;
  binary.Binary = true;
  return sprconv::ReadSprite(ExpectedSprite(png, binary));
}

// A picture of width x height RGBA pixels blended the way the preview blends,
// (c * a + d * (255 - a) + 127) / 255, over the checkerboard of the
// background: squares of 8 pixels from the picture's top-left corner, the
// background in the first, each channel times 4/5 in the next.
QByteArray OverChecker(const std::vector<std::uint8_t>& rgba, int width, QRgb background) {
  QByteArray rgb;
  const auto dark = [](int c) { return c * 4 / 5; };
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    const int x = static_cast<int>(i / 4) % width;
    const int y = static_cast<int>(i / 4) / width;
    const bool first = (x / 8 + y / 8) % 2 == 0;
    const int under[3] = {first ? qRed(background) : dark(qRed(background)),
                          first ? qGreen(background) : dark(qGreen(background)),
                          first ? qBlue(background) : dark(qBlue(background))};
    const unsigned a = rgba[i + 3];
    for (int c = 0; c < 3; ++c)
      rgb.append(static_cast<char>((rgba[i + static_cast<std::size_t>(c)] * a +
                                    static_cast<unsigned>(under[c]) * (255 - a) + 127) /
                                   255));
  }
  return rgb;
}

// The picture of a sprite read back, as the preview shows it over the
// checkerboard of the background.
QByteArray OverBackground(const sprconv::TSpriteImage& sprite, QRgb background) {
  return OverChecker(sprite.Rgba, sprite.Header.Width, background);
}

// The message the core gives for a file it cannot convert: what png2spr
// prints after "png2spr: FILE: ".
QString FailureOf(const std::filesystem::path& path, const sprconv::TConvertOptions& options) {
  try {
    sctest::BuildSpriteFromFile(path, options);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

// The pixels of the control, as drawn on the screen, that are nearer black
// than white.
int DarkPixels(QWidget& control) {
  const QImage drawn = control.grab().toImage().convertToFormat(QImage::Format_RGB32);
  int dark = 0;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x)
      if (qGray(drawn.pixel(x, y)) < 128) ++dark;
  return dark;
}

}  // namespace

class TPreviewBatchTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void Preview_data();
  void Preview();
  void PreviewStates();
  void NewestSelectionWins();
  void ShowSprite();
  void Batch_data();
  void Batch();
  void SecondRunOverwrites();
  void FailureReport_data();
  void FailureReport();
  void OutputThatIsAnInput();
  void ReportInNaturalOrder();
  void RefusesSettingsOnce_data();
  void RefusesSettingsOnce();
  void FailureTextIsEscaped();
  void CancelKeepsFinishedFilesWhole_data();
  void CancelKeepsFinishedFilesWhole();

 private:
  std::unique_ptr<sctest::TTempDir> dir_;
  // Each window starts from no settings file, in a folder of its own.
  std::unique_ptr<sctest::TSettingsHome> settings_;
  std::unique_ptr<TForm1> form_;
};

void TPreviewBatchTest::init() {
  dir_ = std::make_unique<sctest::TTempDir>();
  settings_ = std::make_unique<sctest::TSettingsHome>();
  form_ = std::make_unique<TForm1>();
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void TPreviewBatchTest::cleanup() {
  form_.reset();
  settings_.reset();
  dir_.reset();
}

void TPreviewBatchTest::Preview_data() {
  QTest::addColumn<QByteArray>("png");
  QTest::addColumn<QSize>("size");
  QTest::addColumn<QPoint>("topLeft");
  // What the picture shows over white: the background, and the checkerboard's
  // first square (8 x 8), which pictures this small lie in.
  QTest::addColumn<QByteArray>("rgb");

  // Opaque pictures that fit, centred by ((167 - w) / 2, (151 - h) / 2).
  const struct {
    const char* tag;
    std::uint32_t width, height;
    QPoint topLeft;
  } opaque[] = {
      {"10 x 10", 10, 10, {78, 70}},
      {"167 x 151 fills it", 167, 151, {0, 0}},
      {"1 x 1", 1, 1, {83, 75}},
      {"166 x 150, 1/2 is 0", 166, 150, {0, 0}},
  };
  for (const auto& row : opaque) {
    const std::vector<std::uint8_t> rgba = sctest::PatternRgba(row.width, row.height);
    QTest::newRow(row.tag) << ToBytes(sctest::BuildRgbaPng(row.width, row.height, rgba))
                           << QSize(static_cast<int>(row.width), static_cast<int>(row.height))
                           << row.topLeft << RgbOf(rgba);
  }

  // Larger pictures are scaled down to fit, proportions kept, and centred;
  // each preview pixel is the mean of the pixels that fall on it.
  const std::vector<std::uint8_t> pattern = sctest::PatternRgba(167, 151);
  QTest::newRow("334 x 302, every 2 x 2 block one pixel")
      << ToBytes(sctest::BuildRgbaPng(334, 302, Doubled(pattern, 167, 151))) << QSize(167, 151)
      << QPoint(0, 0) << RgbOf(pattern);
  // 100 * 167 / 200 = 83.5 rows, rounded to 84; (151 - 84) / 2 = 33.
  QTest::newRow("200 x 100, as wide as the preview")
      << ToBytes(sctest::BuildRgbaPng(200, 100, Flat(200, 100, {10, 200, 30, 255})))
      << QSize(167, 84) << QPoint(0, 33) << RgbOf(Flat(167, 84, {10, 200, 30, 255}));
  QTest::newRow("1 x 1000, one column")
      << ToBytes(sctest::BuildRgbaPng(1, 1000, Flat(1, 1000, {200, 10, 90, 255}))) << QSize(1, 151)
      << QPoint(83, 0) << RgbOf(Flat(1, 151, {200, 10, 90, 255}));
  // Blended over the checkerboard of white as when drawn at its own size:
  // alpha 128 black is 127 over white, 102 over 204.
  QTest::newRow("400 x 400 half transparent")
      << ToBytes(sctest::BuildRgbaPng(400, 400, Flat(400, 400, {0, 0, 0, 128}))) << QSize(151, 151)
      << QPoint(8, 0) << OverChecker(Flat(151, 151, {0, 0, 0, 128}), 151, kWhite);

  // Transparency blended over white (the checkerboard's first square): out = (src * a + 255 * (255
  // - a) + 127) / 255, the exact blend rounded to the nearest integer.
  // clang-format off
  const std::vector<std::uint8_t> blended = {
        0,  0, 0, 128,   // 127.0                -> 7F 7F 7F
        0,  0, 0, 127,   // 128.0                -> 80 80 80
        0,  0, 0,   0,   // white                -> FF FF FF
      200, 50, 0,  77,   // 238.4, 193.1, 178.0  -> EE C1 B2
      100,  0, 0, 100,   // 194.2, 155.0, 155.0  -> C2 9B 9B
       10, 20, 30, 200,  // 62.8, 70.7, 78.5     -> 3F 47 4F
        0,  0, 0, 255};  // black                -> 00 00 00
  const QByteArray blendedRgb("\x7F\x7F\x7F\x80\x80\x80\xFF\xFF\xFF\xEE\xC1\xB2"
                              "\xC2\x9B\x9B\x3F\x47\x4F\x00\x00\x00", 21);
  // clang-format on
  QTest::newRow("alpha blended") << ToBytes(sctest::BuildRgbaPng(7, 1, blended)) << QSize(7, 1)
                                 << QPoint(80, 75) << blendedRgb;

  // A palette with tRNS (index 2 transparent, 3 half) and grey with alpha.
  const QByteArray paletteRgb(
      "\xFF\x00\x00\x00\x80\x00\xFF\xFF\xFF\x84\x89\x8E\xFF\x00\x00\x00\x80\x00", 18);
  QTest::newRow("palette") << ToBytes(PaletteWithTrns()) << QSize(3, 2) << QPoint(82, 74)
                           << paletteRgb;
  const std::vector<std::uint8_t> greyAlpha =
      sctest::BuildPng({.Width = 2, .ColorType = 4, .Samples = {100, 255, 0, 128}});
  QTest::newRow("grey with alpha") << ToBytes(greyAlpha) << QSize(2, 1) << QPoint(82, 75)
                                   << QByteArray("\x64\x64\x64\x7F\x7F\x7F", 6);
  // Interlaced and with gAMA: shown as it looks, without the gamma mapping.
  const std::vector<std::uint8_t> gamma =
      sctest::BuildPng({.Width = 2,
                        .Height = 2,
                        .ColorType = 2,
                        .Interlaced = true,
                        .Samples = {128, 64, 1, 0, 0, 0, 255, 255, 255, 9, 8, 7},
                        .Gamma = 100000});
  QTest::newRow("interlaced, gAMA not applied")
      << ToBytes(gamma) << QSize(2, 2) << QPoint(82, 74)
      << QByteArray("\x80\x40\x01\x00\x00\x00\xFF\xFF\xFF\x09\x08\x07", 12);
}

void TPreviewBatchTest::Preview() {
  QFETCH(QByteArray, png);
  QFETCH(QSize, size);
  QFETCH(QPoint, topLeft);
  QFETCH(QByteArray, rgb);
  sctest::WriteFile(*dir_ / "picture.png", FromBytes(png));
  TForm1& form = *form_;
  QVERIFY(form.Dirs.SetDirectory(ToQString(dir_->Path())));
  QVERIFY(form.Img.Blank());
  QVERIFY(sctest::ChooseFile(form, "picture.png"));
  QVERIFY(sctest::WaitForPreview(form));
  QVERIFY(!form.Img.Blank());
  ComparePreview(form.Img.PreviewImage(), topLeft, size, rgb);
  QCOMPARE(form.Img.toolTip(), QString());
}

void TPreviewBatchTest::PreviewStates() {
  const sctest::TTempDir& dir = *dir_;
  const std::vector<std::uint8_t> ten = sctest::PatternRgba(10, 10);
  const std::vector<std::uint8_t> wide = sctest::PatternRgba(20, 5);
  sctest::WriteFile(dir / "a.png", sctest::BuildRgbaPng(10, 10, ten));
  sctest::WriteBrokenPng(dir / "b.png");
  sctest::WriteFile(dir / "c.png", sctest::BuildRgbaPng(20, 5, wide));
  std::filesystem::create_directory(dir / "sub");
  TForm1& form = *form_;
  sprconv::TFileListBox& files = form.Files;
  const auto click = [&](int row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(files.viewport(), Qt::LeftButton, modifiers, sctest::EntryCentre(files, row));
  };

  // Blank until a selected current entry is previewed.
  QVERIFY(form.Dirs.SetDirectory(ToQString(dir.Path())));
  QVERIFY(sctest::WaitForFiles(form));
  files.setCurrentRow(0, QItemSelectionModel::NoUpdate);
  QVERIFY(!form.PreviewBusy());
  QVERIFY(form.Img.Blank());

  click(0);
  QVERIFY(sctest::WaitForPreview(form));
  ComparePreview(form.Img.PreviewImage(), {78, 70}, {10, 10}, RgbOf(ten));

  QCOMPARE(form.Img.Failure(), QString());

  // A file that cannot be loaded turns the preview white, with why drawn in
  // it, in black; the tooltip says so too.
  click(1);
  QVERIFY(sctest::WaitForPreview(form));
  ComparePreview(form.Img.PreviewImage(), {}, {}, {});
  QCOMPARE(form.Img.toolTip(), QStringLiteral("not a PNG file"));
  QCOMPARE(form.Img.Failure(), QStringLiteral("not a PNG file"));
  QVERIFY2(DarkPixels(form.Img) >= 20, qPrintable(QString::number(DarkPixels(form.Img))));

  click(2);
  QVERIFY(sctest::WaitForPreview(form));
  ComparePreview(form.Img.PreviewImage(), {73, 73}, {20, 5}, RgbOf(wide));
  QCOMPARE(form.Img.toolTip(), QString());
  QCOMPARE(form.Img.Failure(), QString());
  const QImage shown = form.Img.PreviewImage().copy();

  // The current entry moved without selecting it: the picture stays.
  files.setCurrentRow(0, QItemSelectionModel::NoUpdate);
  QVERIFY(!form.PreviewBusy());
  QCOMPARE(form.Img.PreviewImage(), shown);
  click(2);
  QVERIFY(sctest::WaitForPreview(form));
  QCOMPARE(form.Img.PreviewImage(), shown);

  // The current entry taken out of the selection: the picture stays.
  click(2, Qt::ControlModifier);
  QCOMPARE(files.currentRow(), 2);
  QVERIFY(!files.item(2)->isSelected());
  QVERIFY(!form.PreviewBusy());
  QCOMPARE(form.Img.PreviewImage(), shown);

  // Another entry selected while the current one is not: still the same.
  files.item(0)->setSelected(true);
  QVERIFY(!form.PreviewBusy());
  QCOMPARE(form.Img.PreviewImage(), shown);

  // The list read again for a new pattern: it shows no file any more.
  form.FilterComboBox1.setCurrentIndex(1);
  QVERIFY(form.Img.Blank());
  QCOMPARE(form.Img.toolTip(), QString());
  QVERIFY(sctest::WaitForFiles(form));
  QVERIFY(form.Img.Blank());

  // And for a new folder.
  click(2);
  QVERIFY(sctest::WaitForPreview(form));
  QVERIFY(!form.Img.Blank());
  QVERIFY(form.Dirs.SetDirectory(ToQString(dir / "sub")));
  QCOMPARE(files.count(), 0);
  QVERIFY(form.Img.Blank());
}

void TPreviewBatchTest::NewestSelectionWins() {
  const sctest::TTempDir& dir = *dir_;
  sctest::WritePatternPng(dir / "large.png", 1200, 900);
  const std::vector<std::uint8_t> small = sctest::PatternRgba(10, 10);
  sctest::WriteFile(dir / "small.png", sctest::BuildRgbaPng(10, 10, small));
  std::filesystem::create_directory(dir / "sub");
  TForm1& form = *form_;
  QVERIFY(form.Dirs.SetDirectory(ToQString(dir.Path())));
  auto* loader = form.findChild<sprconv::TPreviewLoader*>();
  QVERIFY(loader != nullptr);
  QSignalSpy ready(loader, &sprconv::TPreviewLoader::Ready);

  // Choosing the large file comes back before anything is drawn: the picture
  // is made off the event thread.
  QVERIFY(sctest::ChooseFile(form, "large.png"));
  QVERIFY(form.PreviewBusy());
  QVERIFY(form.Img.Blank());
  QCOMPARE(form.Img.cursor().shape(), Qt::BusyCursor);
  // The small file chosen at once: it is the one shown, the only picture
  // that came.
  QVERIFY(sctest::ChooseFile(form, "small.png"));
  QVERIFY(sctest::WaitForPreview(form));
  ComparePreview(form.Img.PreviewImage(), {78, 70}, {10, 10}, RgbOf(small));
  QCOMPARE(ready.count(), 1);
  QCOMPARE(form.Img.cursor().shape(), Qt::ArrowCursor);

  // The large one again, then another folder: the work is dropped, the
  // preview cleared, and no picture of the old folder comes later. The
  // loader works one picture at a time, so when the next one has come the
  // dropped one has ended.
  QVERIFY(sctest::ChooseFile(form, "large.png"));
  QVERIFY(form.PreviewBusy());
  QVERIFY(form.Dirs.SetDirectory(ToQString(dir / "sub")));
  QVERIFY(!form.PreviewBusy());
  QVERIFY(form.Img.Blank());
  QVERIFY(form.Dirs.SetDirectory(ToQString(dir.Path())));
  QVERIFY(sctest::ChooseFile(form, "small.png"));
  QVERIFY(sctest::WaitForPreview(form));
  QCOMPARE(ready.count(), 2);
  ComparePreview(form.Img.PreviewImage(), {78, 70}, {10, 10}, RgbOf(small));
}

void TPreviewBatchTest::ShowSprite() {
  // Opaque colours that mode 16 cannot hold, and alphas from 0 to 255.
  constexpr std::uint32_t kWidth = 8, kHeight = 6;
  std::vector<std::uint8_t> rgba;
  for (std::uint32_t i = 0; i < kWidth * kHeight; ++i) {
    static constexpr std::uint8_t kAlphas[] = {255, 200, 100, 0, 255, 1};
    rgba.insert(rgba.end(),
                {static_cast<std::uint8_t>(200 - i * 3), static_cast<std::uint8_t>(100 + i),
                 static_cast<std::uint8_t>(50 + i * 4), kAlphas[i % 6]});
  }
  const std::filesystem::path png = *dir_ / "sprite.png";
  sctest::WriteFile(png, sctest::BuildRgbaPng(kWidth, kHeight, rgba));
  TForm1& form = *form_;
  const QRgb face = form.Panel1.palette().color(QPalette::Window).rgb();
  QVERIFY((face & 0xFFFFFF) != kWhite);
  QVERIFY(form.Dirs.SetDirectory(ToQString(dir_->Path())));
  QVERIFY(sctest::ChooseFile(form, "sprite.png"));
  QVERIFY(sctest::WaitForPreview(form));

  // The menu offers the views, the image chosen, the QL versions only when
  // --ql asks for them; options change nothing in the image.
  const QList<QAction*> menu = form.Img.actions();
  QVERIFY(menu.size() >= 4);
  QCOMPARE(menu[0]->text().remove('&'), QStringLiteral("Show image"));
  QCOMPARE(menu[1]->text().remove('&'), QStringLiteral("Show sprite"));
  QCOMPARE(menu[2]->text().remove('&'), QStringLiteral("Show QL mode 4 sprite"));
  QCOMPARE(menu[3]->text().remove('&'), QStringLiteral("Show QL mode 8 sprite"));
  QVERIFY(!menu[2]->isEnabled() && !menu[3]->isEnabled());
  QVERIFY(menu[0]->isChecked() && !menu[1]->isChecked());
  QCOMPARE(form.Img.contextMenuPolicy(), Qt::ActionsContextMenu);
  const QImage image = form.Img.PreviewImage().copy();
  form.Mode16Button.click();
  form.BitmaskButton.click();
  QTest::qWait(20);
  QVERIFY(!form.PreviewBusy());
  QCOMPARE(form.Img.PreviewImage(), image);

  // The mode 16 bitmask sprite over the panel's face.
  menu[1]->trigger();
  QVERIFY(menu[1]->isChecked() && !menu[0]->isChecked());
  QVERIFY(sctest::WaitForPreview(form));
  QCOMPARE(form.Img.toolTip(), QString());
  const sprconv::TSpriteImage bitmask = ReadBack(png, form.Options());
  QCOMPARE(bitmask.Mode, sprconv::cm16);
  QCOMPARE(bitmask.MaskMode, sprconv::mmBitmask);
  const QPoint topLeft(79, 72);
  ComparePreview(form.Img.PreviewImage(), topLeft, {8, 6}, OverBackground(bitmask, face), face);
  // Hard edges: every pixel is the face or a sprite colour in full, none a
  // blend; and the colours are mode 16's, not the image's.
  int quantised = 0;
  for (std::uint32_t i = 0; i < kWidth * kHeight; ++i) {
    const QRgb shown = form.Img.PreviewImage().pixel(topLeft.x() + static_cast<int>(i % kWidth),
                                                     topLeft.y() + static_cast<int>(i / kWidth));
    const std::uint8_t* s = &bitmask.Rgba[i * 4];
    const QRgb solid = qRgb(s[0], s[1], s[2]);
    QVERIFY2(s[3] == 0 || s[3] == 255, qPrintable(QString::number(i)));
    QCOMPARE(shown & 0xFFFFFF, (s[3] == 0 ? face : solid) & 0xFFFFFF);
    QCOMPARE(s[3] == 0, rgba[i * 4 + 3] == 0);
    if (s[3] == 255 &&
        (shown & 0xFFFFFF) != (qRgb(rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]) & 0xFFFFFF))
      ++quantised;
  }
  QVERIFY2(quantised >= 30, qPrintable(QString::number(quantised)));

  // An option changed: the sprite is made again. Mode 64 with the alpha mask
  // blends; the shadow adds 4 columns and 3 rows.
  form.Mode64Button.click();
  form.AlphaButton.click();
  QVERIFY(sctest::WaitForPreview(form));
  const sprconv::TSpriteImage alpha = ReadBack(png, form.Options());
  QCOMPARE(alpha.MaskMode, sprconv::mmAlpha);
  ComparePreview(form.Img.PreviewImage(), topLeft, {8, 6}, OverBackground(alpha, face), face);
  form.ShadowCheck.click();
  QVERIFY(sctest::WaitForPreview(form));
  const sprconv::TSpriteImage shadow = ReadBack(png, form.Options());
  QCOMPARE(QSize(shadow.Header.Width, shadow.Header.Height), QSize(12, 9));
  ComparePreview(form.Img.PreviewImage(), {77, 71}, {12, 9}, OverBackground(shadow, face), face);

  // Back to the image.
  menu[0]->trigger();
  QVERIFY(sctest::WaitForPreview(form));
  QCOMPARE(form.Img.PreviewImage(), image);
}

void TPreviewBatchTest::Batch_data() {
  QTest::addColumn<QStringList>("selected");
  QTest::addColumn<bool>("allFiles");  // the "All Files" filter
  QTest::addColumn<int>("mode");
  QTest::addColumn<bool>("binary");
  QTest::addColumn<bool>("underscore");
  QTest::addColumn<int>("mask");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("originX");
  QTest::addColumn<QString>("originY");
  QTest::addColumn<bool>("rle");
  QTest::addColumn<bool>("shadowTick");      // ticked while Alpha is on
  QTest::addColumn<QStringList>("written");  // "source>output", in list order

  // The folder holds a.png (12 x 8), b.png (broken), c.PNG (7 x 5), d.png
  // (5 x 3), e.png (a palette) and notes.txt.
  const int bitmask = static_cast<int>(sprconv::mmBitmask);
  const int alpha = static_cast<int>(sprconv::mmAlpha);
  const int solid = static_cast<int>(sprconv::mmSolid);
  // clang-format off
  //                                    selected                                    all    mode binary under  mask     name    x      y      rle    shadow written
  QTest::newRow("nothing selected")  << QStringList{}                            << false << 32 << true << false << alpha << "" << "0" << "0" << true << false << QStringList{};
  QTest::newRow("defaults, broken file skipped")
                                     << QStringList{"a.png", "b.png", "c.PNG", "d.png"}
                                                                                 << false << 32 << true << false << alpha << "" << "0" << "0" << true << false << QStringList{"a.png>a.spr", "c.PNG>c.spr", "d.png>d.spr"};
  QTest::newRow("broken file last")  << QStringList{"a.png", "b.png"}            << false << 32 << true << false << alpha << "" << "0" << "0" << true << false << QStringList{"a.png>a.spr"};
  QTest::newRow("mode 16 assembler, bitmask, name, origin")
                                     << QStringList{"c.PNG", "d.png"}            << false << 16 << false << true << bitmask << "Hero" << "3" << "" << false << false << QStringList{"c.PNG>c_asm", "d.png>d_asm"};
  QTest::newRow("mode 64 solid, greyed tick gives no shadow")
                                     << QStringList{"c.PNG"}                     << false << 64 << true << false << solid << "" << "-1" << "$10" << true << true << QStringList{"c.PNG>c.spr"};
  QTest::newRow("shadow, a text file among them")
                                     << QStringList{"notes.txt", "d.png", "a.png"} << true << 32 << true << false << alpha << "" << "0" << "0" << true << true  << QStringList{"a.png>a.spr", "d.png>d.spr"};
  QTest::newRow("assembler, mode 32, no RLE")
                                     << QStringList{"a.png", "d.png"}            << false << 32 << false << false << alpha << "" << " 2" << "1" << false << false << QStringList{"a.png>a.asm", "d.png>d.asm"};
  QTest::newRow("a palette image, mode 16 bitmask")
                                     << QStringList{"e.png", "d.png"}            << false << 16 << true << false << bitmask << "" << "0" << "0" << true << false << QStringList{"d.png>d.spr", "e.png>e.spr"};
  // clang-format on
}

void TPreviewBatchTest::Batch() {
  QFETCH(QStringList, selected);
  QFETCH(bool, allFiles);
  QFETCH(int, mode);
  QFETCH(bool, binary);
  QFETCH(bool, underscore);
  QFETCH(int, mask);
  QFETCH(QString, name);
  QFETCH(QString, originX);
  QFETCH(QString, originY);
  QFETCH(bool, rle);
  QFETCH(bool, shadowTick);
  QFETCH(QStringList, written);

  const sctest::TTempDir& dir = *dir_;
  sctest::WriteFile(dir / "a.png", sctest::BuildRgbaPng(12, 8, MaskedRgba(12, 8)));
  sctest::WriteBrokenPng(dir / "b.png");
  sctest::WriteFile(dir / "c.PNG", sctest::BuildRgbaPng(7, 5, MaskedRgba(7, 5)));
  sctest::WritePatternPng(dir / "d.png", 5, 3);
  sctest::WriteFile(dir / "e.png", PaletteWithTrns());
  sctest::WriteFile(dir / "notes.txt", {'h', 'i'});
  const QStringList before = FolderContents(dir.Path());

  TForm1& form = *form_;
  QVERIFY(form.Dirs.SetDirectory(ToQString(dir.Path())));
  if (allFiles) form.FilterComboBox1.setCurrentIndex(form.FilterComboBox1.count() - 1);
  (mode == 16 ? form.Mode16Button : mode == 32 ? form.Mode32Button : form.Mode64Button).click();
  (binary ? form.BinaryButton : form.AssemblyButton).click();
  form.SepBox.setChecked(underscore);
  if (shadowTick) form.ShadowCheck.click();
  (mask == static_cast<int>(sprconv::mmBitmask) ? form.BitmaskButton
   : mask == static_cast<int>(sprconv::mmAlpha) ? form.AlphaButton
                                                : form.SolidButton)
      .click();
  form.NameEdit.setText(name);
  form.XOEdit.setText(originX);
  form.YOEdit.setText(originY);
  form.RLECheck.setChecked(rle);
  QVERIFY(SelectFiles(form, selected));
  QVERIFY(sctest::WaitForPreview(form));
  const QList<int> selection = SelectedRows(form.Files);
  const int count = form.Files.count();
  const QImage preview = form.Img.PreviewImage().copy();

  QTest::mouseClick(&form.ConvertButton, Qt::LeftButton);
  QCOMPARE(form.BatchRunning(), !selected.isEmpty());
  QVERIFY(sctest::WaitForBatch(form));

  // Exactly the expected files were written, each with the bytes the
  // conversion gives for the options set above.
  sprconv::TConvertOptions options;
  options.ColourMode = *sprconv::HighColourModeOf(mode);
  options.Binary = binary;
  options.UnderscoreSeparator = underscore;
  options.MaskMode = static_cast<sprconv::TMaskMode>(mask);
  options.SpriteName = name.toStdString();
  const sprconv::TOrigin origin =
      sprconv::ParseOriginTexts(originX.toStdString(), originY.toStdString());
  options.OriginX = origin.X;
  options.OriginY = origin.Y;
  options.RLE = rle;
  options.Shadow = shadowTick && mask == static_cast<int>(sprconv::mmAlpha);
  QStringList expectedContents = before;
  for (const QString& pair : written) {
    const QString source = pair.section(QLatin1Char('>'), 0, 0);
    const QString output = pair.section(QLatin1Char('>'), 1);
    expectedContents << output;
    const std::vector<std::uint8_t> expected = ExpectedSprite(dir / source.toStdString(), options);
    const std::filesystem::path outputPath = dir / output.toStdString();
    QVERIFY2(std::filesystem::exists(outputPath), qPrintable(output + " was not written"));
    std::vector<std::uint8_t> actual = sctest::ReadFile(outputPath);
    if (!binary) {
      // Assembler source starts with a comment: what made it, from which
      // file, with which options; the sprite follows.
      const std::string text(actual.begin(), actual.end());
      sprconv::TJobOptions job;
      job.Convert = options;
      const std::string made = std::string("* SMSQ/E sprites made by sprite-converter ") +
                               sprconv::kVersion + "\n* from ";
      const std::string from =
          source.toStdString() + "\n* options " + sprconv::OptionsLine(job) + "\n";
      const std::size_t end = text.find(from);
      QVERIFY2(text.starts_with(made) && end != std::string::npos &&
                   text.find('\n', made.size()) == end + source.toStdString().size(),
               qPrintable(output + " starts with " + QString::fromStdString(text.substr(0, 200))));
      actual.erase(actual.begin(), actual.begin() + static_cast<std::ptrdiff_t>(end + from.size()));
    }
    QVERIFY2(actual == expected,
             qPrintable(output + ": " +
                        QString::fromStdString(sctest::DescribeDifference(actual, expected))));
  }
  // Beside them, the record of what made them, which png2spr --update reads
  // (its bytes hold times: only its place is checked here).
  if (!written.isEmpty()) expectedContents << QStringLiteral(".sprite-converter.json");
  expectedContents.sort();
  QCOMPARE(FolderContents(dir.Path()), expectedContents);

  // The list is not read again, the selection, the preview and the controls
  // are as they were.
  QCOMPARE(form.Files.count(), count);
  QCOMPARE(SelectedRows(form.Files), selection);
  QCOMPARE(form.Img.PreviewImage(), preview);
  QVERIFY(form.ConvertButton.isEnabled() && form.Files.isEnabled() && form.GroupBox1.isEnabled());
  QCOMPARE(form.ShadowCheck.isEnabled(), mask == static_cast<int>(sprconv::mmAlpha));
  QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// Replacing existing outputs is asked first, naming them: Cancel keeps
// them, Replace replaces them, and "Do not ask again" stops the question
// until the File menu's item turns it on again.
void TPreviewBatchTest::SecondRunOverwrites() {
  const sctest::TTempDir& dir = *dir_;
  sctest::WritePatternPng(dir / "a.png", 12, 8);
  sctest::WritePatternPng(dir / "b.png", 2, 2);
  const std::vector<std::uint8_t> older(5000, 0xAA);
  sctest::WriteFile(dir / "a.spr", older);
  TForm1& form = *form_;
  QVERIFY(form.Dirs.SetDirectory(ToQString(dir.Path())));
  QVERIFY(SelectFiles(form, {"a.png", "b.png"}));
  const sprconv::TConvertOptions options = form.Options();
  const auto question = [&]() -> QMessageBox* {
    return QTest::qWaitFor([&] { return form.Batch.Question() != nullptr; }, 10000)
               ? form.Batch.Question()
               : nullptr;
  };

  // Cancel: nothing is written, the older file stays.
  QTest::mouseClick(&form.ConvertButton, Qt::LeftButton);
  QMessageBox* box = question();
  QVERIFY(box != nullptr);
  QCOMPARE(box->text(), QStringLiteral("1 file is there already and will be replaced:"));
  QCOMPARE(box->informativeText(), ToQString(dir / "a.spr"));
  QTest::keyClick(box, Qt::Key_Escape);
  QVERIFY(sctest::WaitForBatch(form));
  QCOMPARE(ToBytes(sctest::ReadFile(dir / "a.spr")), ToBytes(older));
  QVERIFY(!std::filesystem::exists(dir / "b.spr"));
  QCOMPARE(form.ResultPanel(), nullptr);

  // Replace (Enter): both are written.
  QTest::mouseClick(&form.ConvertButton, Qt::LeftButton);
  box = question();
  QVERIFY(box != nullptr);
  QTest::keyClick(box, Qt::Key_Return);
  QVERIFY(sctest::WaitForBatch(form));
  QCOMPARE(ToBytes(sctest::ReadFile(dir / "a.spr")),
           ToBytes(ExpectedSprite(dir / "a.png", options)));
  QCOMPARE(ToBytes(sctest::ReadFile(dir / "b.spr")),
           ToBytes(ExpectedSprite(dir / "b.png", options)));

  // The same selection again after the image changed, not to be asked again:
  // the files are replaced, and the next time without a question.
  sctest::WritePatternPng(dir / "a.png", 3, 2);
  QTest::mouseClick(&form.ConvertButton, Qt::LeftButton);
  box = question();
  QVERIFY(box != nullptr);
  QCOMPARE(box->text(), QStringLiteral("2 files are there already and will be replaced:"));
  box->checkBox()->setChecked(true);
  QTest::mouseClick(box->findChild<QPushButton*>("ReplaceButton"), Qt::LeftButton);
  QVERIFY(sctest::WaitForBatch(form));
  QCOMPARE(ToBytes(sctest::ReadFile(dir / "a.spr")),
           ToBytes(ExpectedSprite(dir / "a.png", options)));
  QVERIFY(!form.AskReplaceItem.isChecked());
  sctest::WritePatternPng(dir / "a.png", 5, 5);
  QTest::mouseClick(&form.ConvertButton, Qt::LeftButton);
  QVERIFY(sctest::WaitForBatch(form));
  QCOMPARE(form.Batch.Question(), nullptr);
  QCOMPARE(ToBytes(sctest::ReadFile(dir / "a.spr")),
           ToBytes(ExpectedSprite(dir / "a.png", options)));
  // Asked again once the menu's item is ticked.
  form.AskReplaceItem.trigger();
  QTest::mouseClick(&form.ConvertButton, Qt::LeftButton);
  QVERIFY(question() != nullptr);
  QTest::keyClick(form.Batch.Question(), Qt::Key_Escape);
  QVERIFY(sctest::WaitForBatch(form));
}

void TPreviewBatchTest::FailureReport_data() {
  QTest::addColumn<QStringList>("selected");
  QTest::addColumn<QString>("originX");
  QTest::addColumn<int>("converted");
  QTest::addColumn<QStringList>("failed");  // files with an error, in list order
  QTest::addColumn<bool>("warned");         // every converted file warns
  QTest::addColumn<QString>("conflict");    // a further line, when not empty

  // The folder holds fake.png (no PNG), cut.png (cut in the middle),
  // palette.png, grey-alpha.png, good.png and other.png, and pipe.png, a
  // plain file while the list is read and then a FIFO in its place.
  QTest::newRow("mixed") << QStringList{"cut.png",   "fake.png",    "good.png", "grey-alpha.png",
                                        "other.png", "palette.png", "pipe.png"}
                         << "0" << 4 << QStringList{"cut.png", "fake.png", "pipe.png"} << false
                         << "";
  QTest::newRow("clean") << QStringList{"good.png", "other.png"} << "0" << 2 << QStringList{}
                         << false << "";
  QTest::newRow("warnings") << QStringList{"good.png", "palette.png"} << "70000" << 2
                            << QStringList{} << true << "";
  QTest::newRow("two files, one output")
      << QStringList{"other.PNG", "other.png"} << "0" << 1 << QStringList{} << false
      << "other.png: other.spr is already the output of other.PNG; not converted";
}

void TPreviewBatchTest::FailureReport() {
  QFETCH(QStringList, selected);
  QFETCH(QString, originX);
  QFETCH(int, converted);
  QFETCH(QStringList, failed);
  QFETCH(bool, warned);
  QFETCH(QString, conflict);

  const sctest::TTempDir& dir = *dir_;
  sctest::WriteBrokenPng(dir / "fake.png");
  std::vector<std::uint8_t> cut = sctest::BuildRgbaPng(40, 30, sctest::PatternRgba(40, 30));
  cut.resize(cut.size() / 2);
  sctest::WriteFile(dir / "cut.png", cut);
  sctest::WriteFile(dir / "palette.png",
                    sctest::BuildPng({.Width = 2,
                                      .Height = 2,
                                      .ColorType = 3,
                                      .BitDepth = 2,
                                      .Samples = {0, 1, 2, 1},
                                      .Palette = {255, 0, 0, 0, 255, 0, 0, 0, 255},
                                      .Trns = {255, 0}}));
  sctest::WriteFile(
      dir / "grey-alpha.png",
      sctest::BuildPng(
          {.Width = 2, .ColorType = 4, .BitDepth = 16, .Samples = {1000, 65535, 50000, 30000}}));
  sctest::WritePatternPng(dir / "good.png", 9, 7);
  sctest::WritePatternPng(dir / "other.png", 4, 4);
  sctest::WritePatternPng(dir / "other.PNG", 5, 5);
  sctest::WritePatternPng(dir / "pipe.png", 3, 3);

  TForm1& form = *form_;
  QVERIFY(form.Dirs.SetDirectory(ToQString(dir.Path())));
  QVERIFY(sctest::WaitForFiles(form));
  std::filesystem::remove(dir / "pipe.png");
  QCOMPARE(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  form.XOEdit.setText(originX);
  QVERIFY(SelectFiles(form, selected));
  const sprconv::TConvertOptions options = form.Options();

  QTest::mouseClick(&form.ConvertButton, Qt::LeftButton);
  // While it runs the choices of the batch are closed, with a busy cursor.
  QVERIFY(form.BatchRunning());
  QVERIFY(!form.ConvertButton.isEnabled() && !form.Files.isEnabled() && !form.Dirs.isEnabled() &&
          !form.GroupBox4.isEnabled());
  QVERIFY(QApplication::overrideCursor() != nullptr);
  QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
  QVERIFY(sctest::WaitForBatch(form));
  QVERIFY(form.ConvertButton.isEnabled() && form.Files.isEnabled() && form.GroupBox4.isEnabled());

  // Every converted file has its output; palette and grey+alpha images too.
  // (The first of two files with one output writes it.)
  std::set<std::filesystem::path> outputs;
  for (const QString& name : selected) {
    const std::filesystem::path output = sprconv::OutputPathFor(dir / name.toStdString(), options);
    if (failed.contains(name) || !outputs.insert(output).second) continue;
    QVERIFY2(std::filesystem::exists(output), qPrintable(name));
    QCOMPARE(ToBytes(sctest::ReadFile(output)),
             ToBytes(ExpectedSprite(dir / name.toStdString(), options)));
  }
  QCOMPARE(static_cast<int>(outputs.size()), converted);

  // The lines png2spr would print, after "png2spr: ".
  QStringList lines;
  for (const QString& name : selected) {
    const std::filesystem::path path = dir / name.toStdString();
    if (name == QLatin1String("pipe.png")) {
      lines << name + ": not a regular file (a FIFO)";
    } else if (failed.contains(name)) {
      lines << name + ": " + FailureOf(path, options);
      QVERIFY(!FailureOf(path, options).isEmpty());
    } else if (warned) {
      const sprconv::TSprite sprite = sctest::BuildSpriteFromFile(path, options);
      for (const std::string& w : sprconv::SpriteWarnings(sprite.Layout))
        lines << name + ": warning: " + QString::fromStdString(w);
    }
  }
  if (!conflict.isEmpty()) lines << conflict;

  // The result panel names the folder written to, what was written and what
  // failed or warned.
  QCOMPARE(form.BatchReport(), nullptr);
  sprconv::TResultPanel* panel = form.ResultPanel();
  QVERIFY(panel != nullptr);
  QVERIFY(panel->isVisible());
  QCOMPARE(panel->Summary.text(), QStringLiteral("Converted %1 of %2 files in %3.")
                                      .arg(converted)
                                      .arg(selected.size())
                                      .arg(ToQString(dir.Path())));
  QCOMPARE(sctest::ProblemLines(*panel), lines);
  QCOMPARE(panel->ProblemsList.isVisibleTo(panel), !lines.isEmpty());
  QStringList written;
  for (const std::filesystem::path& output : outputs) written << ToQString(output.filename());
  QStringList shown = sctest::WrittenLines(*panel);
  shown.sort();
  written.sort();
  QCOMPARE(shown, written);
  QCOMPARE(panel->Result().Failed, !failed.isEmpty() || !conflict.isEmpty());
  panel->reject();
  QTRY_VERIFY(form.ResultPanel() == nullptr);
}

// With all files listed, a.png and a.spr selected together: the sprite of
// a.png would replace the selected a.spr, so a.png is refused and a.spr (no
// PNG) fails on its own; neither is changed.
void TPreviewBatchTest::OutputThatIsAnInput() {
  const sctest::TTempDir& dir = *dir_;
  sctest::WritePatternPng(dir / "a.png", 4, 3);
  const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
  sctest::WriteFile(dir / "a.spr", old);
  const QStringList before = FolderContents(dir.Path());

  TForm1& form = *form_;
  QVERIFY(form.Dirs.SetDirectory(ToQString(dir.Path())));
  form.FilterComboBox1.setCurrentIndex(form.FilterComboBox1.count() - 1);
  QVERIFY(SelectFiles(form, {QStringLiteral("a.png"), QStringLiteral("a.spr")}));
  QTest::mouseClick(&form.ConvertButton, Qt::LeftButton);
  QVERIFY(sctest::WaitForBatch(form));

  QCOMPARE(FolderContents(dir.Path()), before);
  QCOMPARE(ToBytes(sctest::ReadFile(dir / "a.spr")), ToBytes(old));
  sprconv::TResultPanel* panel = form.ResultPanel();
  QVERIFY(panel != nullptr);
  const QStringList lines = sctest::ProblemLines(*panel);
  QVERIFY2(
      lines.contains(QStringLiteral("a.png: a.spr would replace the input a.spr; not converted")),
      qPrintable(lines.join('\n')));
  QVERIFY(sctest::WrittenLines(*panel).isEmpty());
}

// The list and the report show the files as png2spr lists a folder, in
// natural order (f2 before f10), not in plain alphabetical order.
void TPreviewBatchTest::ReportInNaturalOrder() {
  const sctest::TTempDir& dir = *dir_;
  const QStringList names = {"f10.png", "f2.png", "f1.png", "g.png"};
  for (const QString& name : names) sctest::WriteBrokenPng(dir / name.toStdString());
  TForm1& form = *form_;
  QVERIFY(form.Dirs.SetDirectory(ToQString(dir.Path())));
  QVERIFY(SelectFiles(form, names));
  QStringList listed;
  for (int i = 0; i < form.Files.count(); ++i) listed << form.Files.item(i)->text();
  QCOMPARE(listed, QStringList({"f1.png", "f2.png", "f10.png", "g.png"}));
  QTest::mouseClick(&form.ConvertButton, Qt::LeftButton);
  QVERIFY(sctest::WaitForBatch(form));
  sprconv::TResultPanel* panel = form.ResultPanel();
  QVERIFY(panel != nullptr);
  QCOMPARE(sctest::ProblemLines(*panel),
           QStringList({"f1.png: not a PNG file", "f2.png: not a PNG file",
                        "f10.png: not a PNG file", "g.png: not a PNG file"}));
  QCOMPARE(panel->Summary.text(),
           QStringLiteral("Converted 0 of 4 files in %1.").arg(ToQString(dir.Path())));
}

void TPreviewBatchTest::RefusesSettingsOnce_data() {
  QTest::addColumn<bool>("binary");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("originX");
  QTest::addColumn<QString>("originY");
  QTest::addColumn<QString>("message");  // empty: the batch runs

  const QString origin = QStringLiteral(
      "The origin %1 \"%2\" is no number: give a whole number, decimal or hexadecimal after $ or "
      "0x, or -1 or nothing for the centre.");
  // Texts put into the edits past their validators, as by a program.
  QTest::newRow("a name beyond ASCII")
      << false << "b\u00fcll"
      << "0"
      << "0" << QString::fromStdString(sprconv::LabelNameFault("b\xC3\xBCll"));
  QTest::newRow("a name with a blank")
      << false << "my sprite"
      << "0"
      << "0" << QString::fromStdString(sprconv::LabelNameFault("my sprite"));
  QTest::newRow("a name that binary output does not hold") << true << "b\u00fcll"
                                                           << "0"
                                                           << "0"
                                                           << "";
  QTest::newRow("an origin x that is no number yet")
      << true << ""
      << "-"
      << "0" << origin.arg(QStringLiteral("x"), QStringLiteral("-"));
  QTest::newRow("an origin y that is no number")
      << true << ""
      << "1"
      << "1O" << origin.arg(QStringLiteral("y"), QStringLiteral("1O"));
  QTest::newRow("an origin shown escaped")
      << true << ""
      << "1\u001b[2J"
      << "0" << origin.arg(QStringLiteral("x"), QStringLiteral("1\\033[2J"));
  QTest::newRow("blank origins: the centre") << true << ""
                                             << ""
                                             << ""
                                             << "";
}

// Options the batch cannot use are refused in one message before any file is
// converted, not once a file.
void TPreviewBatchTest::RefusesSettingsOnce() {
  QFETCH(bool, binary);
  QFETCH(QString, name);
  QFETCH(QString, originX);
  QFETCH(QString, originY);
  QFETCH(QString, message);
  const sctest::TTempDir& dir = *dir_;
  const QStringList names = {"a.png", "b.png", "c.png"};
  for (const QString& file : names) sctest::WritePatternPng(dir / file.toStdString(), 3, 2);
  const QStringList before = FolderContents(dir.Path());
  TForm1& form = *form_;
  QVERIFY(form.Dirs.SetDirectory(ToQString(dir.Path())));
  (binary ? form.BinaryButton : form.AssemblyButton).click();
  form.NameEdit.setText(name);
  form.XOEdit.setText(originX);
  form.YOEdit.setText(originY);
  QVERIFY(SelectFiles(form, names));
  QCOMPARE(form.SettingsFault(), message);

  QTest::mouseClick(&form.ConvertButton, Qt::LeftButton);
  if (message.isEmpty()) {
    QVERIFY(form.BatchRunning());
    QVERIFY(sctest::WaitForBatch(form));
    QCOMPARE(form.BatchReport(), nullptr);
    // The outputs and the record of what made them.
    QCOMPARE(FolderContents(dir.Path()).size(), before.size() + names.size() + 1);
    return;
  }
  QVERIFY(!form.BatchRunning());
  QMessageBox* report = form.BatchReport();
  QVERIFY(report != nullptr);
  QVERIFY(report->isVisible());
  QCOMPARE(report->text(), message);
  QCOMPARE(report->informativeText(), QString());
  QCOMPARE(report->icon(), QMessageBox::Warning);
  QCOMPARE(form.findChildren<QMessageBox*>().size(), 1);
  QCOMPARE(FolderContents(dir.Path()), before);
  report->accept();
  QTRY_VERIFY(form.BatchReport() == nullptr);
}

// What the preview draws of a failure is escaped: no line breaks, no
// control characters.
void TPreviewBatchTest::FailureTextIsEscaped() {
  sprconv::TImage image;
  image.resize(167, 151);
  QImage white(167, 151, QImage::Format_RGB32);
  white.fill(Qt::white);
  image.Show(white, QStringLiteral("cannot read bad\nname\u001b[2J.png"));
  QCOMPARE(image.Failure(), QStringLiteral("cannot read bad\\nname\\033[2J.png"));
  QCOMPARE(image.PreviewImage(), white);
  image.Show(white);
  QCOMPARE(image.Failure(), QString());
  image.Show(white, QStringLiteral("x"));
  image.Clear();
  QVERIFY(image.Blank());
  QCOMPARE(image.Failure(), QString());
}

void TPreviewBatchTest::CancelKeepsFinishedFilesWhole_data() {
  QTest::addColumn<bool>("failureFirst");  // a fake PNG before the others

  QTest::newRow("nothing fails") << false;
  QTest::newRow("a failure first") << true;
}

void TPreviewBatchTest::CancelKeepsFinishedFilesWhole() {
  QFETCH(bool, failureFirst);
  const sctest::TTempDir& dir = *dir_;
  QStringList names;
  if (failureFirst) {
    names << QStringLiteral("bad.png");
    sctest::WriteBrokenPng(dir / "bad.png");
  }
  // More files than worker threads, so that some are still to start.
  const int threads = std::max(1, QThread::idealThreadCount());
  const int count = 2 * threads + 4;
  for (int i = 0; i < count; ++i) {
    names << QStringLiteral("f%1.png").arg(i, 3, 10, QLatin1Char('0'));
    sctest::WritePatternPng(dir / names.last().toStdString(), 300, 200);
  }
  const QStringList inputs = FolderContents(dir.Path());
  TForm1& form = *form_;
  QVERIFY(form.Dirs.SetDirectory(ToQString(dir.Path())));
  QVERIFY(SelectFiles(form, names));
  const sprconv::TConvertOptions options = form.Options();

  // Cancel as soon as the first file is converted, from the thread that did
  // it: no file is started after that, the ones in hand are finished. Each
  // converted file's thread cancels before it goes on, not only the first
  // one's: cancelling only after counting the first conversion left a
  // moment, between that count and the Cancel, in which another thread
  // could finish its file and, with no Cancel yet, rightly take its next
  // one, a second file of that thread (16 outputs of 15 threads).
  std::atomic<int> finished{0};
  std::atomic<int> converted{0};
  connect(&form, &TForm1::BatchStarted, this, [&] {
    sprconv::TBatchRun* run = form.RunningBatch();
    connect(
        run, &sprconv::TBatchRun::FileFinished, run,
        [run, &finished, &converted](std::size_t index) {
          ++finished;
          if (run->Outcomes()[index].Converted) {
            run->Cancel();
            ++converted;
          }
        },
        Qt::DirectConnection);
  });
  QTest::mouseClick(&form.ConvertButton, Qt::LeftButton);
  QVERIFY(sctest::WaitForBatch(form));

  // At least the first file, at most one per worker thread (a thread takes
  // its next file only after the one before it is finished, and none after
  // Cancel), each whole; no temporary file anywhere; the record of what made
  // them written once the batch stopped.
  QStringList contents = FolderContents(dir.Path());
  QVERIFY(contents.removeOne(QStringLiteral(".sprite-converter.json")));
  QStringList outputs;
  for (const QString& name : contents)
    if (!inputs.contains(name)) outputs << name;
  QVERIFY2(!outputs.isEmpty() && outputs.size() <= threads && outputs.size() < count,
           qPrintable(outputs.join(", ")));
  QCOMPARE(converted.load(), static_cast<int>(outputs.size()));
  for (const QString& output : outputs) {
    QVERIFY2(output.endsWith(".spr") && names.contains(output.chopped(4) + ".png"),
             qPrintable(output));
    QCOMPARE(ToBytes(sctest::ReadFile(dir / output.toStdString())),
             ToBytes(ExpectedSprite(dir / (output.chopped(4) + ".png").toStdString(), options)));
  }

  // Cancelling is no failure, but the report says how many files were not
  // started, with or without a failure.
  sprconv::TResultPanel* panel = form.ResultPanel();
  QVERIFY(panel != nullptr);
  QCOMPARE(panel->Summary.text(),
           QStringLiteral("Converted %1 of %2 files in %3. Cancelled: %4 not "
                          "started.")
               .arg(outputs.size())
               .arg(names.size())
               .arg(ToQString(dir.Path()))
               .arg(names.size() - finished.load()));
  QCOMPARE(panel->Result().Failed, failureFirst);
  QCOMPARE(sctest::ProblemLines(*panel),
           failureFirst ? QStringList{"bad.png: not a PNG file"} : QStringList());
  QCOMPARE(sctest::WrittenLines(*panel).size(), outputs.size());
}

QTEST_MAIN(TPreviewBatchTest)
#include "preview_batch_test.moc"

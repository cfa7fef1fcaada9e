// The preview of the file list's current file, and the batch conversion of
// the selected files with the options of the controls.
#include <QtTest>

#include <algorithm>
#include <memory>

#include "conversion/convert_file.h"
#include "form_fixture.h"
#include "temp_dir.h"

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

// Compares the preview bitmap with a picture expected at topLeft on white;
// names the first pixel that differs.
void ComparePreview(const QImage& bitmap, QPoint topLeft, QSize size, const QByteArray& rgb) {
  QCOMPARE(bitmap.size(), QSize(167, 151));
  for (int y = 0; y < bitmap.height(); ++y) {
    for (int x = 0; x < bitmap.width(); ++x) {
      const int px = x - topLeft.x();
      const int py = y - topLeft.y();
      QRgb expected = kWhite;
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
// own steps.
std::vector<std::uint8_t> ExpectedSprite(const std::filesystem::path& png,
                                         const sprconv::TConvertOptions& options) {
  sprconv::TPngImage image;
  image.LoadFromFile(png);
  const sprconv::TSprite sprite = sprconv::BuildSprite(image, options);
  sprconv::TMemoryStream stream;
  sprconv::WriteSprite(stream, sprite, options, sprconv::SpriteNameFor(png, options));
  return stream.Bytes;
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

}  // namespace

class TPreviewBatchTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void Preview_data();
  void Preview();
  void PreviewStates();
  void Batch_data();
  void Batch();
  void SecondRunOverwrites();

 private:
  std::unique_ptr<sctest::TTempDir> dir_;
  std::unique_ptr<TForm1> form_;
};

void TPreviewBatchTest::init() {
  dir_ = std::make_unique<sctest::TTempDir>();
  form_ = std::make_unique<TForm1>();
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void TPreviewBatchTest::cleanup() {
  form_.reset();
  dir_.reset();
}

void TPreviewBatchTest::Preview_data() {
  QTest::addColumn<QByteArray>("png");
  QTest::addColumn<QSize>("size");
  QTest::addColumn<QPoint>("topLeft");
  QTest::addColumn<QByteArray>("rgb");  // what the picture shows over white

  // Opaque pictures, centred by ((167 - w) / 2, (151 - h) / 2) truncated
  // toward zero, cut off at the edges.
  const struct {
    const char* tag;
    std::uint32_t width, height;
    QPoint topLeft;
  } opaque[] = {
      {"10 x 10", 10, 10, {78, 70}},
      {"200 x 100, middle shows", 200, 100, {-16, 25}},
      {"167 x 151 fills it", 167, 151, {0, 0}},
      {"168 x 152, -1/2 is 0", 168, 152, {0, 0}},
      {"169 x 153", 169, 153, {-1, -1}},
      {"1 x 1", 1, 1, {83, 75}},
  };
  for (const auto& row : opaque) {
    const std::vector<std::uint8_t> rgba = sctest::PatternRgba(row.width, row.height);
    QTest::newRow(row.tag) << ToBytes(sctest::BuildRgbaPng(row.width, row.height, rgba))
                           << QSize(static_cast<int>(row.width), static_cast<int>(row.height))
                           << row.topLeft << RgbOf(rgba);
  }

  // Transparency blended over white: out = (src * a + 255 * (255 - a) + 127) / 255,
  // the exact blend rounded to the nearest integer.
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

  // A palette with tRNS (index 2 transparent, 3 half) and grey with alpha:
  // they do not convert, but they show.
  sctest::TPngSpec palette;
  palette.Width = 3;
  palette.Height = 2;
  palette.ColorType = 3;
  palette.Palette = {255, 0, 0, 0, 128, 0, 0, 0, 255, 10, 20, 30};
  palette.Trns = {255, 255, 0, 128};
  palette.Samples = {0, 1, 2, 3, 0, 1};
  const QByteArray paletteRgb(
      "\xFF\x00\x00\x00\x80\x00\xFF\xFF\xFF\x84\x89\x8E\xFF\x00\x00\x00\x80\x00", 18);
  QTest::newRow("palette") << ToBytes(sctest::BuildPng(palette)) << QSize(3, 2) << QPoint(82, 74)
                           << paletteRgb;
  sctest::TPngSpec greyAlpha;
  greyAlpha.Width = 2;
  greyAlpha.Height = 1;
  greyAlpha.ColorType = 4;
  greyAlpha.Samples = {100, 255, 0, 128};
  QTest::newRow("grey with alpha") << ToBytes(sctest::BuildPng(greyAlpha)) << QSize(2, 1)
                                   << QPoint(82, 75) << QByteArray("\x64\x64\x64\x7F\x7F\x7F", 6);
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
  QVERIFY(!form.Img.Blank());
  ComparePreview(form.Img.PreviewImage(), topLeft, size, rgb);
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
  files.setCurrentRow(0, QItemSelectionModel::NoUpdate);
  QVERIFY(form.Img.Blank());

  click(0);
  ComparePreview(form.Img.PreviewImage(), {78, 70}, {10, 10}, RgbOf(ten));

  // A file that cannot be loaded turns the preview white.
  click(1);
  ComparePreview(form.Img.PreviewImage(), {}, {}, {});

  click(2);
  ComparePreview(form.Img.PreviewImage(), {73, 73}, {20, 5}, RgbOf(wide));
  const QImage shown = form.Img.PreviewImage().copy();

  // The current entry moved without selecting it: the picture stays.
  files.setCurrentRow(0, QItemSelectionModel::NoUpdate);
  QCOMPARE(form.Img.PreviewImage(), shown);
  click(2);
  QCOMPARE(form.Img.PreviewImage(), shown);

  // The current entry taken out of the selection: the picture stays.
  click(2, Qt::ControlModifier);
  QCOMPARE(files.currentRow(), 2);
  QVERIFY(!files.item(2)->isSelected());
  QCOMPARE(form.Img.PreviewImage(), shown);

  // Another entry selected while the current one is not: still the same.
  files.item(0)->setSelected(true);
  QCOMPARE(form.Img.PreviewImage(), shown);

  // The list read again, for a new pattern or folder: the picture stays.
  form.FilterComboBox1.setCurrentIndex(1);
  QCOMPARE(form.Img.PreviewImage(), shown);
  QVERIFY(form.Dirs.SetDirectory(ToQString(dir / "sub")));
  QCOMPARE(files.count(), 0);
  QCOMPARE(form.Img.PreviewImage(), shown);
  QVERIFY(!form.Img.Blank());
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
  QTest::addColumn<int>("lastWidth");        // of the image the batch loaded last; 0: failed

  // The folder holds a.png (12 x 8), b.png (broken), c.PNG (7 x 5), d.png
  // (5 x 3) and notes.txt. The first selected entry is made current last, so
  // the preview loads it and the image left afterwards is the batch's.
  const int bitmask = sprconv::mmBitmask;
  const int alpha = sprconv::mmAlpha;
  const int solid = sprconv::mmSolid;
  // clang-format off
  //                                    selected                                    all    mode binary under  mask     name    x      y      rle    shadow written                                              last
  QTest::newRow("nothing selected")  << QStringList{}                            << false << 32 << true << false << alpha << "" << "0" << "0" << true << false << QStringList{}                                      << 0;
  QTest::newRow("defaults, broken file skipped")
                                     << QStringList{"a.png", "b.png", "c.PNG", "d.png"}
                                                                                 << false << 32 << true << false << alpha << "" << "0" << "0" << true << false << QStringList{"a.png>a.spr", "c.PNG>c.spr", "d.png>d.spr"} << 5;
  QTest::newRow("broken file last")  << QStringList{"a.png", "b.png"}            << false << 32 << true << false << alpha << "" << "0" << "0" << true << false << QStringList{"a.png>a.spr"}                       << 0;
  QTest::newRow("mode 16 assembler, bitmask, name, origin")
                                     << QStringList{"c.PNG", "d.png"}            << false << 16 << false << true << bitmask << "Hero" << "3" << "abc" << false << false << QStringList{"c.PNG>c_asm", "d.png>d_asm"} << 5;
  QTest::newRow("mode 64 solid, greyed tick gives no shadow")
                                     << QStringList{"c.PNG"}                     << false << 64 << true << false << solid << "" << "-1" << "$10" << true << true << QStringList{"c.PNG>c.spr"}                   << 7;
  QTest::newRow("shadow, a text file among them")
                                     << QStringList{"notes.txt", "d.png", "a.png"} << true << 32 << true << false << alpha << "" << "0" << "0" << true << true  << QStringList{"a.png>a.spr", "d.png>d.spr"}    << 0;
  QTest::newRow("assembler, mode 32, no RLE")
                                     << QStringList{"a.png", "d.png"}            << false << 32 << false << false << alpha << "" << " 2" << "1" << false << false << QStringList{"a.png>a.asm", "d.png>d.asm"}  << 5;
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
  QFETCH(int, lastWidth);

  const sctest::TTempDir& dir = *dir_;
  sctest::WriteFile(dir / "a.png", sctest::BuildRgbaPng(12, 8, MaskedRgba(12, 8)));
  sctest::WriteBrokenPng(dir / "b.png");
  sctest::WriteFile(dir / "c.PNG", sctest::BuildRgbaPng(7, 5, MaskedRgba(7, 5)));
  sctest::WritePatternPng(dir / "d.png", 5, 3);
  sctest::WriteFile(dir / "notes.txt", {'h', 'i'});
  const QStringList before = FolderContents(dir.Path());

  TForm1& form = *form_;
  QVERIFY(form.Dirs.SetDirectory(ToQString(dir.Path())));
  if (allFiles) form.FilterComboBox1.setCurrentIndex(1);
  (mode == 16 ? form.Mode16Button : mode == 32 ? form.Mode32Button : form.Mode64Button).click();
  (binary ? form.BinaryButton : form.AssemblyButton).click();
  form.SepBox.setChecked(underscore);
  if (shadowTick) form.ShadowCheck.click();
  (mask == sprconv::mmBitmask ? form.BitmaskButton
   : mask == sprconv::mmAlpha ? form.AlphaButton
                              : form.SolidButton)
      .click();
  form.NameEdit.setText(name);
  form.XOEdit.setText(originX);
  form.YOEdit.setText(originY);
  form.RLECheck.setChecked(rle);
  for (qsizetype i = selected.size() - 1; i >= 0; --i) {
    const int row = sctest::RowOf(form.Files, selected[i]);
    QVERIFY2(row >= 0, qPrintable(selected[i]));
    form.Files.setCurrentRow(row, QItemSelectionModel::Select);
  }
  const QList<int> selection = SelectedRows(form.Files);
  const int count = form.Files.count();
  const QImage preview = form.Img.PreviewImage().copy();

  QTest::mouseClick(&form.ConvertButton, Qt::LeftButton);

  // Exactly the expected files were written, each with the bytes the
  // conversion gives for the options set above.
  sprconv::TConvertOptions options;
  options.ColourMode = mode;
  options.Binary = binary;
  options.UnderscoreSeparator = underscore;
  options.MaskMode = static_cast<sprconv::TMaskMode>(mask);
  options.SpriteName = name.toStdString();
  const sprconv::TOrigin origin =
      sprconv::ParseOriginTexts(originX.toStdString(), originY.toStdString());
  options.OriginX = origin.X;
  options.OriginY = origin.Y;
  options.RLE = rle;
  options.Shadow = shadowTick && mask == sprconv::mmAlpha;
  QStringList expectedContents = before;
  for (const QString& pair : written) {
    const QString source = pair.section(QLatin1Char('>'), 0, 0);
    const QString output = pair.section(QLatin1Char('>'), 1);
    expectedContents << output;
    const std::vector<std::uint8_t> expected = ExpectedSprite(dir / source.toStdString(), options);
    const std::filesystem::path outputPath = dir / output.toStdString();
    QVERIFY2(std::filesystem::exists(outputPath), qPrintable(output + " was not written"));
    const std::vector<std::uint8_t> actual = sctest::ReadFile(outputPath);
    const std::int64_t at = sctest::FirstDifference(actual, expected);
    QVERIFY2(at < 0, qPrintable(QString("%1 differs at byte %2 (%3 bytes, expected %4)")
                                    .arg(output)
                                    .arg(at)
                                    .arg(actual.size())
                                    .arg(expected.size())));
  }
  expectedContents.sort();
  QCOMPARE(FolderContents(dir.Path()), expectedContents);

  // Nothing else happens: the list is not read again, the selection and the
  // preview stay; the image object holds the last file loaded.
  QCOMPARE(form.Files.count(), count);
  QCOMPARE(SelectedRows(form.Files), selection);
  QCOMPARE(form.Img.PreviewImage(), preview);
  QCOMPARE(form.Png().Width(), lastWidth);
}

void TPreviewBatchTest::SecondRunOverwrites() {
  const sctest::TTempDir& dir = *dir_;
  sctest::WritePatternPng(dir / "a.png", 12, 8);
  sctest::WriteFile(dir / "a.spr", std::vector<std::uint8_t>(5000, 0xAA));
  TForm1& form = *form_;
  QVERIFY(form.Dirs.SetDirectory(ToQString(dir.Path())));
  QVERIFY(sctest::ChooseFile(form, "a.png"));
  const sprconv::TConvertOptions options = form.Options();

  QTest::mouseClick(&form.ConvertButton, Qt::LeftButton);
  QCOMPARE(ToBytes(sctest::ReadFile(dir / "a.spr")),
           ToBytes(ExpectedSprite(dir / "a.png", options)));

  // The same selection again after the image changed: the file is replaced.
  sctest::WritePatternPng(dir / "a.png", 3, 2);
  QTest::mouseClick(&form.ConvertButton, Qt::LeftButton);
  QCOMPARE(ToBytes(sctest::ReadFile(dir / "a.spr")),
           ToBytes(ExpectedSprite(dir / "a.png", options)));
}

QTEST_MAIN(TPreviewBatchTest)
#include "preview_batch_test.moc"

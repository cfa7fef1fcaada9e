// The whole of png2spr in the options dialog, as a user works it: grouped as
// png2spr's --help groups it, the colour key chosen with its colour button
// or picked from the preview, Browse for the output folder and the frame
// list, --frames-from, --join and --recursive converting as png2spr does,
// and what does not fit refused with png2spr's words before the batch.
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "conversion/frame_list.h"
#include "conversion/job.h"
#include "conversion/job_options.h"
#include "form_fixture.h"
#include "option_settings.h"
#include "output/stream.h"
#include "text/natural_order.h"

using sctest::ToQString;
using sprconv::TForm1;

namespace {

// The bytes of the one output png2spr's job writes for the inputs with the
// options given as png2spr takes them (joined with --join).
std::vector<std::uint8_t> JobOutput(const std::vector<std::filesystem::path>& inputs,
                                    const sprconv::TOptionTexts& texts) {
  // A fault in the option texts is thrown rather than returned, so a test that states impossible
  // options fails at the expected side and never compares against empty bytes.
  sprconv::TJobOptions job;
  if (const auto fault = sprconv::SettleJobOptions(texts, job)) throw std::runtime_error(*fault);
  // A frame list arrives as a file name, and its rectangles are read into the job here, before it
  // runs. The name is opened as it stands, so FramesFrom passes the full path.
  if (!job.Frames.RectsFile.empty())
    job.Frames.Rects = sprconv::ReadFrameList(job.Frames.RectsFile, job.MaxFrames).Frames;
  // The context holds a plain pointer to this local stream, so the stream must stay alive until
  // the job has returned. Its bytes are what the tests compare with the file the window wrote.
  sprconv::TMemoryStream stream;
  sprconv::TJobContext context;
  context.Stream = &stream;
  // Without --join the job takes the first input and the rest are ignored, so the vector must not
  // be empty. With --join the whole vector goes in as ordered by the caller, which is why Join
  // sorts it first.
  const sprconv::TJobReport report = job.Join.empty()
                                         ? sprconv::RunJob(inputs.front(), job, context)
                                         : sprconv::RunJoinJob(inputs, job, context);
  // The caller compares with one file, so a job that reports no output or several is an error
  // here.
  if (report.Outputs.size() != 1) throw std::runtime_error("the job wrote no single output");
  return stream.Bytes;
}

// An opaque picture of two colours: the left half magenta, the right green.
std::vector<std::uint8_t> TwoColours(std::uint32_t width, std::uint32_t height) {
  // Four bytes a pixel, red, green, blue and alpha, row by row from the top: 8 x 4 gives 128
  // bytes. The half is a whole-number division, so with an odd width the middle column is green.
  std::vector<std::uint8_t> rgba;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      // For a width of 8, columns 0 to 3 are 255, 0, 255, the FF00FF that Eyedropper expects, and
      // columns 4 to 7 are 20, 200, 40.
      const bool left = x < width / 2;
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(left ? 255 : 20),
                               static_cast<std::uint8_t>(left ? 0 : 200),
                               static_cast<std::uint8_t>(left ? 255 : 40), 255});
    }
  return rgba;
}

}  // namespace

// Drives the real window through clicks and keys, and checks the outcome against JobOutput or the
// stored settings. Qt Test runs the private slots as tests, with init() and cleanup() around each
// test and each data row; a slot ending in _data supplies the rows of its namesake. A test first
// puts its files into dir_, then calls Start(), and from there works with form_ and the dialog
// that Open() returns.
class TOptionsDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void GroupedAsPng2spr();
  void ColourButton();
  void Eyedropper();
  void BrowseButtons();
  void FramesFrom();
  void Join();
  void Recursive_data();
  void Recursive();
  void Refused_data();
  void Refused();

 private:
  // The lines are key=value entries of the settings file the window starts from; none means it
  // starts with the defaults.
  void Start(const QStringList& lines = {});
  // Returns null when the dialog has not appeared within five seconds, so callers check the
  // pointer before using it. The window owns the dialog.
  sprconv::TOptionsDialog* Open();
  // Converts what is selected and waits for the batch.
  void Convert();

  // The order of these three matters: members are destroyed in reverse, so the window goes before
  // its settings, and the settings before the folder, just as cleanup() does it.
  std::unique_ptr<sctest::TTempDir> dir_;
  std::unique_ptr<sctest::TSettingsHome> settings_;
  std::unique_ptr<TForm1> form_;
};

// The folder exists before the window does, so that a test can fill it before Start(). The other
// two members stay null until then.
void TOptionsDialogTest::init() {
  dir_ = std::make_unique<sctest::TTempDir>();
}

void TOptionsDialogTest::cleanup() {
  // The window goes first, while the settings file and the folder it works with are still there.
  form_.reset();
  settings_.reset();
  dir_.reset();
}

void TOptionsDialogTest::Start(const QStringList& lines) {
  // ShowFormIn fills settings_ as well as returning the window, so both are set by this one call.
  form_ = sctest::ShowFormIn(dir_->Path(), lines, settings_);
  QVERIFY(form_ != nullptr);
}

sprconv::TOptionsDialog* TOptionsDialogTest::Open() {
  QTest::keyClick(&form_->Files, Qt::Key_O, Qt::AltModifier);
  // Waiting runs the event loop, which lets the shortcut take effect. OptionsDialog() is null
  // while no dialog is open, and the tests wait for that null again to know that the dialog has
  // closed.
  if (!QTest::qWaitFor([&] { return form_->OptionsDialog() != nullptr; }, 5000)) return nullptr;
  return form_->OptionsDialog();
}

void TOptionsDialogTest::Convert() {
  QTest::mouseClick(&form_->ConvertButton, Qt::LeftButton);
  QVERIFY(sctest::WaitForBatch(*form_));
}

void TOptionsDialogTest::GroupedAsPng2spr() {
  Start();
  sprconv::TOptionsDialog* dialog = Open();
  QVERIFY(dialog != nullptr);
  QStringList groups;
  for (const QGroupBox* group : dialog->findChildren<QGroupBox*>()) groups << group->title();
  // Whole lists are compared, so the order of the group boxes counts, and one box too many fails
  // as well.
  QCOMPARE(groups, (QStringList{"Conversion", "Frames and chains", "Output", "Batch"}));
  // Each option in its --help group.
  for (const sprconv::TOptionSpec* spec : sprconv::DialogOptions()) {
    // The name is a view with a length, not necessarily ended by a zero, so the string is built
    // from both data and size.
    QWidget* control = dialog->Control(QString::fromUtf8(spec->Name.data(), spec->Name.size()));
    QVERIFY(control != nullptr);
    const QGroupBox* group = nullptr;
    // Climbs from the control through its parents to the nearest group box. A control outside any
    // group leaves the pointer null at the top, and the check below fails.
    for (QWidget* w = control; w != nullptr && group == nullptr; w = w->parentWidget())
      group = qobject_cast<const QGroupBox*>(w);
    QVERIFY(group != nullptr);
    QCOMPARE(group->title(), QString::fromUtf8(spec->Group.data(), spec->Group.size()));
  }
  // The colour key's buttons and the Browse buttons stand beside their edits,
  // next in the keyboard's order.
  const auto after = [](QWidget* control) {
    // A control's own children stand in the focus chain too, such as the line edit inside an
    // editable combo box. They are skipped, or the "next" widget would be part of the control
    // itself.
    QWidget* next = control->nextInFocusChain();
    while (control->isAncestorOf(next)) next = next->nextInFocusChain();
    return next;
  };
  QCOMPARE(after(dialog->Control("transparent")), &dialog->ColourButton);
  QCOMPARE(after(&dialog->ColourButton), &dialog->PickButton);
  QCOMPARE(after(dialog->Control("output-dir")), &dialog->OutputBrowseButton);
  QCOMPARE(after(dialog->Control("frames-from")), &dialog->FramesBrowseButton);
  // --animate alone, or with values.
  auto* animate = qobject_cast<QCheckBox*>(dialog->Control("animate"));
  auto* values = dialog->findChild<QLineEdit*>("animate-values");
  QVERIFY(animate != nullptr && values != nullptr);
  QVERIFY(!values->isEnabled());
  // One option, two widgets: ticked with no values gives "true", ticked with values gives the
  // values, and unticked gives "false" even though the edit still holds 60,120.
  animate->click();
  QCOMPARE(dialog->Texts().at("animate"), std::string("true"));
  values->setText("60,120");
  QCOMPARE(dialog->Texts().at("animate"), std::string("60,120"));
  animate->click();
  QCOMPARE(dialog->Texts().at("animate"), std::string("false"));
  dialog->reject();
}

void TOptionsDialogTest::ColourButton() {
  Start({"transparent=112233"});
  sprconv::TOptionsDialog* dialog = Open();
  QVERIFY(dialog != nullptr);
  // The button shows the key's colour.
  const QImage swatch = dialog->ColourButton.icon().pixmap(16, 16).toImage();
  // The middle pixel of the 16 x 16 icon, clear of any border; the mask drops the alpha byte and
  // leaves the red, green and blue.
  QCOMPARE(swatch.pixel(8, 8) & 0xFFFFFF, 0x112233u);
  QTest::mouseClick(&dialog->ColourButton, Qt::LeftButton);
  // The click returns with the colour dialog already open, so it must be shown without a nested
  // event loop; a blocking one would hold the test inside the click.
  auto* colours = dialog->findChild<QColorDialog*>("ColourDialog");
  QVERIFY(colours != nullptr);
  QVERIFY(colours->isVisible());
  QCOMPARE(colours->currentColor().rgb() & 0xFFFFFF, 0x112233u);
  colours->setCurrentColor(QColor(0xFF, 0x00, 0xFF));
  QMetaObject::invokeMethod(colours, "accept");
  auto* key = qobject_cast<QComboBox*>(dialog->Control("transparent"));
  QTRY_COMPARE(key->currentText(), QStringLiteral("FF00FF"));
  // Until Return accepts the options dialog the new key stands in its combo box; the check of the
  // settings therefore comes after the dialog has gone.
  QTest::keyClick(dialog, Qt::Key_Return);
  QTRY_VERIFY(form_->OptionsDialog() == nullptr);
  QCOMPARE(form_->Settings.Text("transparent"), std::string("FF00FF"));
}

// The eyedropper: the dialog steps aside, the image shows, and a click on
// it takes its colour there; the batch then keys that colour out.
void TOptionsDialogTest::Eyedropper() {
  const std::filesystem::path png = *dir_ / "key.png";
  sctest::WriteFile(png, sctest::BuildRgbaPng(8, 4, TwoColours(8, 4)));
  Start({"mask=bitmask"});
  TForm1& form = *form_;
  QVERIFY(sctest::ChooseFile(form, "key.png"));
  // Starting from the sprite view makes the later check of ShowImageItem mean something: picking
  // has to switch the view to the image itself.
  form.ShowSpriteItem.trigger();
  QVERIFY(sctest::WaitForPreview(form));
  form.ZoomItems[7].trigger();  // 8x: 64 x 32 in the middle of the preview

  // Escape gives up: the dialog comes back as it was.
  sprconv::TOptionsDialog* dialog = Open();
  QVERIFY(dialog != nullptr);
  // The dialog is hidden, not destroyed, while a colour is picked, so this pointer and the combo
  // box found through it stay valid over both picks.
  QTest::mouseClick(&dialog->PickButton, Qt::LeftButton);
  QVERIFY(!dialog->isVisible());
  QVERIFY(form.Img.Picking());
  QVERIFY(form.ShowImageItem.isChecked());
  QCOMPARE(form.Img.cursor().shape(), Qt::CrossCursor);
  // Sent to the preview, which has the pick in hand, not to the hidden dialog.
  QTest::keyClick(&form.Img, Qt::Key_Escape);
  QTRY_VERIFY(dialog->isVisible());
  QVERIFY(!form.Img.Picking());
  auto* key = qobject_cast<QComboBox*>(dialog->Control("transparent"));
  QCOMPARE(key->currentText(), QString());

  // A click on the left half, once the image is shown again.
  QTest::mouseClick(&dialog->PickButton, Qt::LeftButton);
  QVERIFY(sctest::WaitForPreview(form));
  // Read after the wait, so that the rectangle belongs to the picture now shown: 8 x 4 pixels at
  // 8x are 64 x 32.
  const QRect place = form.Img.PicturePlacement();
  QCOMPARE(place.size(), QSize(64, 32));
  // Ten screen pixels in at 8x is picture pixel 10 / 8 = 1 both across and down, well inside the
  // magenta columns 0 to 3.
  QTest::mouseClick(&form.Img, Qt::LeftButton, {}, place.topLeft() + QPoint(10, 10));
  QTRY_VERIFY(dialog->isVisible());
  QCOMPARE(key->currentText(), QStringLiteral("FF00FF"));
  QTest::keyClick(dialog, Qt::Key_Return);
  QTRY_VERIFY(form.OptionsDialog() == nullptr);

  Convert();
  QCOMPARE(sctest::ReadFile(*dir_ / "key.spr"),
           JobOutput({png}, {{"transparent", "FF00FF"}, {"mask", "bitmask"}}));
  // The bytes must also differ from a conversion without the key. Otherwise the comparison above
  // would pass even if the key changed nothing.
  QVERIFY(sctest::ReadFile(*dir_ / "key.spr") != JobOutput({png}, {{"mask", "bitmask"}}));
}

void TOptionsDialogTest::BrowseButtons() {
  std::filesystem::create_directory(*dir_ / "out");
  // Nothing is converted in this test, so the list's content is of no account; the file has to
  // exist to be chosen.
  sctest::WriteFile(*dir_ / "frames.json", {'{', '}'});
  Start();
  sprconv::TOptionsDialog* dialog = Open();
  QVERIFY(dialog != nullptr);
  QTest::mouseClick(&dialog->OutputBrowseButton, Qt::LeftButton);
  auto* folders = dialog->findChild<QFileDialog*>("OutputFolderDialog");
  QVERIFY(folders != nullptr);
  QCOMPARE(folders->fileMode(), QFileDialog::Directory);
  folders->setDirectory(ToQString(dir_->Path()));
  folders->selectFile(ToQString(*dir_ / "out"));
  // QFileDialog declares accept() protected, so it is called by name through the meta-object.
  QMetaObject::invokeMethod(folders, "accept");
  auto* output = qobject_cast<QLineEdit*>(dialog->Control("output-dir"));
  QTRY_COMPARE(output->text(), ToQString(*dir_ / "out"));

  QTest::mouseClick(&dialog->FramesBrowseButton, Qt::LeftButton);
  auto* lists = dialog->findChild<QFileDialog*>("FrameListDialog");
  QVERIFY(lists != nullptr);
  // value(0) gives an empty string when there are no filters, so that case fails the check instead
  // of reading past the end.
  QVERIFY2(lists->nameFilters().value(0).contains("*.json"),
           qPrintable(lists->nameFilters().join(", ")));
  lists->setDirectory(ToQString(dir_->Path()));
  lists->selectFile(ToQString(*dir_ / "frames.json"));
  QMetaObject::invokeMethod(lists, "accept");
  auto* list = qobject_cast<QLineEdit*>(dialog->Control("frames-from"));
  QTRY_COMPARE(list->text(), ToQString(*dir_ / "frames.json"));
  dialog->accept();
  // The settings are saved in the background, so the first value is waited for. They are written
  // together, so the second can then be read at once.
  QTRY_COMPARE(settings_->Value("frames-from"), ToQString(*dir_ / "frames.json"));
  QCOMPARE(settings_->Value("output-dir"), ToQString(*dir_ / "out"));
}

void TOptionsDialogTest::FramesFrom() {
  const std::filesystem::path png = *dir_ / "sheet.png";
  sctest::WritePatternPng(png, 8, 4);
  // Two 4 x 4 frames side by side cover the 8 x 4 sheet, shown for different times, 100 and 60.
  const std::string json =
      R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 4, "h": 4}, "duration": 100},)"
      R"( {"frame": {"x": 4, "y": 0, "w": 4, "h": 4}, "duration": 60}]})";
  sctest::WriteFile(*dir_ / "sheet.json", std::vector<std::uint8_t>(json.begin(), json.end()));
  // A frame list named without a path from the root lies in the files' folder.
  Start({"frames-from=sheet.json", "animate=true"});
  TForm1& form = *form_;
  QCOMPARE(form.SettingsNotes(), QStringList());
  QVERIFY(sctest::ChooseFile(form, "sheet.png"));
  Convert();
  // The window finds sheet.json beside the picture, while the job is given the full path, since
  // JobOutput does not look in that folder.
  QCOMPARE(sctest::ReadFile(*dir_ / "sheet.spr"),
           JobOutput({png}, {{"frames-from", (*dir_ / "sheet.json").string()}, {"animate", ""}}));
  QCOMPARE(form.BatchReport(), nullptr);
}

void TOptionsDialogTest::Join() {
  std::vector<std::filesystem::path> inputs;
  // Natural order is walk1, walk2, walk10, where a plain comparison of characters would put walk10
  // before walk2.
  for (const char* name : {"walk10.png", "walk2.png", "walk1.png"}) {
    inputs.push_back(*dir_ / name);
    sctest::WritePatternPng(inputs.back(), 3, 2);
  }
  sctest::WritePatternPng(*dir_ / "other.png", 3, 2);
  Start();
  TForm1& form = *form_;
  QVERIFY(sctest::WaitForFiles(form));
  // Sets the state of every row, true or false, so a selection left from the start cannot bring
  // other.png into the join.
  for (int i = 0; i < form.Files.count(); ++i)
    form.Files.item(i)->setSelected(form.Files.item(i)->text().startsWith("walk"));
  sprconv::TOptionsDialog* dialog = Open();
  QVERIFY(dialog != nullptr);
  auto* join = qobject_cast<QLineEdit*>(dialog->Control("join"));
  QVERIFY(join != nullptr);
  join->setFocus();
  QTest::keyClicks(join, "walk");
  QTest::keyClick(join, Qt::Key_Return);
  QTRY_VERIFY(form.OptionsDialog() == nullptr);
  Convert();
  // The selected files, in natural order, as the frames of one file.
  std::sort(inputs.begin(), inputs.end(), [](const auto& a, const auto& b) {
    return sprconv::NaturalLess(a.filename().native(), b.filename().native());
  });
  QCOMPARE(sctest::ReadFile(*dir_ / "walk.spr"), JobOutput(inputs, {{"join", "walk"}}));
  QVERIFY(!std::filesystem::exists(*dir_ / "walk1.spr"));
  QVERIFY(!std::filesystem::exists(*dir_ / "other.spr"));
  sprconv::TResultPanel* panel = form.ResultPanel();
  QVERIFY(panel != nullptr);
  QCOMPARE(panel->Summary.text(),
           QStringLiteral("Joined 3 files into walk.spr in %1.").arg(ToQString(dir_->Path())));
  QCOMPARE(sctest::WrittenLines(*panel), QStringList{"walk.spr"});
  // The join is the batch's, not kept for the next start.
  QCOMPARE(settings_->Value("join"), QString());
}

void TOptionsDialogTest::Recursive_data() {
  QTest::addColumn<QString>("outputDir");
  QTest::addColumn<QStringList>("written");  // below the folder shown

  // As png2spr -r [-o out] a.png sub: the selected file, the folder's files
  // and those of its folders, mirrored below the output folder.
  QTest::newRow("beside") << "" << QStringList{"a.spr", "sub/b.spr", "sub/deeper/c.spr"};
  // The mirrored path starts below the selected folder, not at it: sub/b.png becomes out/b.spr,
  // and sub/deeper/c.png becomes out/deeper/c.spr.
  QTest::newRow("output folder") << "out"
                                 << QStringList{"out/a.spr", "out/b.spr", "out/deeper/c.spr"};
}

void TOptionsDialogTest::Recursive() {
  QFETCH(QString, outputDir);
  QFETCH(QStringList, written);
  std::filesystem::create_directories(*dir_ / "sub" / "deeper");
  std::filesystem::create_directories(*dir_ / "empty");
  sctest::WritePatternPng(*dir_ / "a.png", 2, 2);
  sctest::WritePatternPng(*dir_ / "sub" / "b.png", 3, 2);
  sctest::WritePatternPng(*dir_ / "sub" / "deeper" / "c.png", 2, 3);
  // Not a picture, so it must be passed over; the count of three written files below would show
  // it.
  sctest::WriteFile(*dir_ / "sub" / "notes.txt", {'x'});
  QStringList lines{"recursive=true"};
  if (!outputDir.isEmpty()) lines << "output-dir=" + outputDir;
  Start(lines);
  TForm1& form = *form_;
  // The folders come first in the list, marked as folders.
  QVERIFY(sctest::WaitForFiles(form));
  // The output folder does not exist yet, so both data rows see the same list: empty, sub, a.png.
  QCOMPARE(form.Files.item(0)->text(), QStringLiteral("empty"));
  QCOMPARE(form.Files.item(1)->text(), QStringLiteral("sub"));
  QVERIFY(form.Files.IsFolder(1) && !form.Files.IsFolder(2));
  form.Files.item(sctest::RowOf(form.Files, "sub"))->setSelected(true);
  form.Files.item(sctest::RowOf(form.Files, "a.png"))->setSelected(true);
  Convert();
  for (const QString& output : written) {
    const std::filesystem::path path = *dir_ / output.toStdString();
    QVERIFY2(std::filesystem::exists(path), qPrintable(output));
    // The output's folder differs between the data rows, but its file name does not, so the name
    // leads back to the input: c.spr to c.png.
    const std::string name = path.filename().replace_extension(".png").string();
    const std::filesystem::path input = name == "a.png"   ? *dir_ / "a.png"
                                        : name == "b.png" ? *dir_ / "sub" / "b.png"
                                                          : *dir_ / "sub" / "deeper" / "c.png";
    QCOMPARE(sctest::ReadFile(path), JobOutput({input}, {}));
  }
  sprconv::TResultPanel* panel = form.ResultPanel();
  QVERIFY(panel != nullptr);
  QCOMPARE(sctest::WrittenLines(*panel).size(), 3);
  // Without --recursive the list shows files only.
  form.Settings.Set("recursive", "false");
  QVERIFY(sctest::WaitForFiles(form));
  QCOMPARE(form.Files.item(0)->text(), QStringLiteral("a.png"));
  // A folder opens with Enter, as in a file manager.
  form.Settings.Set("recursive", "true");
  QVERIFY(sctest::WaitForFiles(form));
  form.Files.setFocus();
  // The row is looked up afresh, because the batch may have added the folder "out" to the list
  // ahead of "sub".
  form.Files.setCurrentRow(sctest::RowOf(form.Files, "sub"), QItemSelectionModel::ClearAndSelect);
  QTest::keyClick(&form.Files, Qt::Key_Return);
  QCOMPARE(form.Dirs.Directory(), ToQString(*dir_ / "sub"));
}

void TOptionsDialogTest::Refused_data() {
  QTest::addColumn<QString>("option");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("refusal");

  QTest::newRow("join into a folder")
      << "join"
      << "art/walk"
      << "--join takes the name of the joined file, without a folder (--output-dir gives that), "
         "not art/walk";
  // list.json is never created: the clash with the frames=2x2 that Refused() starts from is
  // reported before the file is missed.
  QTest::newRow("frames and a frame list") << "frames-from"
                                           << "list.json"
                                           << "--frames and --frames-from exclude each other";
  // Refused() fills in this row itself, because the expected words name the temporary folder,
  // which is not known here.
  QTest::newRow("a frame list that is not there") << "frames"
                                                  << ""
                                                  << "";
}

void TOptionsDialogTest::Refused() {
  QFETCH(QString, option);
  QFETCH(QString, text);
  QFETCH(QString, refusal);
  sctest::WritePatternPng(*dir_ / "a.png", 4, 4);
  Start({"frames=2x2"});
  TForm1& form = *form_;
  QVERIFY(sctest::ChooseFile(form, "a.png"));
  sprconv::TOptionsDialog* dialog = Open();
  QVERIFY(dialog != nullptr);
  if (option == QLatin1String("frames")) {
    // A frame list that cannot be read: its reader's words, naming it.
    dialog->SetText("frames", {});
    dialog->SetText("frames-from", "missing.json");
    refusal = ToQString(*dir_ / "missing.json");
  } else {
    dialog->SetText(option, text);
  }
  // The dialog takes these values without complaint; the refusal comes when Convert is pressed.
  dialog->accept();
  QTRY_VERIFY(form.OptionsDialog() == nullptr);
  QTest::mouseClick(&form.ConvertButton, Qt::LeftButton);
  QVERIFY(QTest::qWaitFor([&] { return form.BatchReport() != nullptr; }, 10000));
  QVERIFY(!form.BatchRunning());
  // Compared by its beginning, since for the missing list just the file's full path is known, not
  // the reason that follows it.
  QVERIFY2(form.BatchReport()->text().startsWith(refusal), qPrintable(form.BatchReport()->text()));
  QCOMPARE(form.BatchReport()->icon(), QMessageBox::Warning);
  // One entry, a.png itself, so the refused conversion has left no file or folder behind.
  QCOMPARE(std::distance(std::filesystem::directory_iterator(dir_->Path()),
                         std::filesystem::directory_iterator()),
           1);
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TOptionsDialogTest)
#include "options_dialog_test.moc"

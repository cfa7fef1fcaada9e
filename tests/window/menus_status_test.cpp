// The menu bar and its shortcuts, the status bar, and the result panel of a
// batch: each driven by the keyboard and the mouse as a user drives them.
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QtTest>

#include <filesystem>
#include <memory>
#include <vector>

#include "conversion/job.h"
#include "conversion/job_options.h"
#include "form_fixture.h"
#include "output/stream.h"
#include "process.h"
#include "version.h"

using sctest::ToQString;
using sprconv::TForm1;

namespace {

QString Plain(QString text) {
  return text.remove(QLatin1Char('&'));
}

// The bytes png2spr's job writes for the file with the options given as
// png2spr takes them, all its outputs together.
std::uint64_t JobBytes(const std::filesystem::path& input, const sprconv::TOptionTexts& texts) {
  sprconv::TJobOptions job;
  if (const auto fault = sprconv::SettleJobOptions(texts, job)) throw std::runtime_error(*fault);
  job.DryRun = true;
  std::uint64_t bytes = 0;
  for (const sprconv::TJobOutput& output : sprconv::RunJob(input, job).Outputs)
    bytes += output.Bytes;
  return bytes;
}

// Runs code on the modal window (a dialog's own event loop) once one is open
// that code takes (returns true for).
void WhenModal(std::function<bool(QWidget*)> code) {
  auto* timer = new QTimer;  // deletes itself
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, code = std::move(code)] {
    // Another dialog may still be closing: code says whether it took this one.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->isVisible() && code(modal)) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start();
}

}  // namespace

class TMenusStatusTest : public QObject {
  Q_OBJECT

 public slots:
  // The desktop's handlers of URLs, stood in for.
  void OpenUrl(const QUrl& url) { opened_ << url; }

 private slots:
  void init();
  void cleanup();

  void MenuBar_data();
  void MenuBar();
  void ShortcutsFromTheKeyboard();
  void ContextMenuStays();
  void HelpMenu();
  void StatusBar();
  void StatusOfFrames();
  void ResultPanel();
  void ReplaceQuestionNamesThePlannedFiles();
  void UpdateCountsAndWarnings();
  void Png2sprUpdateKnowsWhatTheWindowMade();

 private:
  void Start(const QStringList& lines = {});

  std::unique_ptr<sctest::TTempDir> dir_;
  std::unique_ptr<sctest::TSettingsHome> settings_;
  std::unique_ptr<TForm1> form_;
  QList<QUrl> opened_;
};

void TMenusStatusTest::init() {
  dir_ = std::make_unique<sctest::TTempDir>();
  opened_.clear();
  QDesktopServices::setUrlHandler("man", this, "OpenUrl");
  QDesktopServices::setUrlHandler("file", this, "OpenUrl");
}

void TMenusStatusTest::cleanup() {
  form_.reset();
  settings_.reset();
  dir_.reset();
  QDesktopServices::unsetUrlHandler("man");
  QDesktopServices::unsetUrlHandler("file");
}

void TMenusStatusTest::Start(const QStringList& lines) {
  form_ = sctest::ShowFormIn(dir_->Path(), lines, settings_);
  QVERIFY(form_ != nullptr);
}

void TMenusStatusTest::MenuBar_data() {
  QTest::addColumn<QString>("menu");
  QTest::addColumn<QString>("item");
  QTest::addColumn<QString>("shortcut");  // as the desktop writes it; "" for none

  // clang-format off
  QTest::newRow("open")      << "File" << "Open Folder…"                << "Ctrl+O";
  QTest::newRow("convert")   << "File" << "Convert"                     << "Ctrl+Return";
  QTest::newRow("output")    << "File" << "Open Output Folder"          << "Ctrl+Shift+O";
  QTest::newRow("options")   << "File" << "Options…"                    << "Ctrl+,";
  QTest::newRow("ask")       << "File" << "Ask Before Replacing Files"  << "";
  QTest::newRow("quit")      << "File" << "Quit"                        << "Ctrl+Q";
  QTest::newRow("image")     << "View" << "Show image"                  << "";
  QTest::newRow("sprite")    << "View" << "Show sprite"                 << "";
  QTest::newRow("ql4")       << "View" << "Show QL mode 4 sprite"       << "";
  QTest::newRow("ql8")       << "View" << "Show QL mode 8 sprite"       << "";
  QTest::newRow("fit")       << "View" << "Zoom to fit"                 << "Ctrl+0";
  QTest::newRow("1x")        << "View" << "Zoom 1×"                     << "Ctrl+1";
  QTest::newRow("8x")        << "View" << "Zoom 8×"                     << "Ctrl+8";
  QTest::newRow("in")        << "View" << "Zoom in"                     << "Ctrl++";
  QTest::newRow("out")       << "View" << "Zoom out"                    << "Ctrl+-";
  QTest::newRow("grid")      << "View" << "Show frame grid"             << "Ctrl+G";
  QTest::newRow("play")      << "View" << "Play animation"              << "F5";
  QTest::newRow("pick")      << "View" << "Pick colour key from the image" << "";
  QTest::newRow("manual")    << "Help" << "Manual"                      << "F1";
  QTest::newRow("about")     << "Help" << "About SMSQ/E sprite converter" << "";
  QTest::newRow("about qt")  << "Help" << "About Qt"                    << "";
  // clang-format on
}

void TMenusStatusTest::MenuBar() {
  QFETCH(QString, menu);
  QFETCH(QString, item);
  QFETCH(QString, shortcut);
  Start();
  QStringList menus;
  QMenu* found = nullptr;
  for (QAction* action : form_->menuBar()->actions()) {
    menus << Plain(action->text());
    if (Plain(action->text()) == menu) found = action->menu();
  }
  QCOMPARE(menus, (QStringList{"File", "View", "Help"}));
  QVERIFY(found != nullptr);
  QAction* entry = nullptr;
  for (QAction* action : found->actions())
    if (Plain(action->text()) == item) entry = action;
  QVERIFY2(entry != nullptr, qPrintable(item));
  QCOMPARE(entry->shortcut().toString(QKeySequence::PortableText), shortcut);
  // Each item can be reached by its menu's mnemonic and its own.
  QVERIFY(entry->text().contains(QLatin1Char('&')));
}

void TMenusStatusTest::ShortcutsFromTheKeyboard() {
  sctest::WritePatternPng(*dir_ / "a.png", 6, 4);
  std::filesystem::create_directory(*dir_ / "elsewhere");
  Start();
  TForm1& form = *form_;
  QVERIFY(sctest::ChooseFile(form, "a.png"));
  QVERIFY(sctest::WaitForPreview(form));

  // Ctrl+3 zooms, Ctrl+0 fits, from wherever the focus is.
  form.NameEdit.setFocus();
  QTest::keyClick(&form.NameEdit, Qt::Key_3, Qt::ControlModifier);
  QCOMPARE(form.Img.Zoom(), 3);
  QTest::keyClick(&form.Files, Qt::Key_0, Qt::ControlModifier);
  QCOMPARE(form.Img.Zoom(), sprconv::TImage::kFit);

  // Ctrl+Return converts what is selected, the focus in an edit too.
  form.XOEdit.setFocus();
  QTest::keyClick(&form.XOEdit, Qt::Key_Return, Qt::ControlModifier);
  QVERIFY(form.BatchRunning());
  QVERIFY(sctest::WaitForBatch(form));
  QVERIFY(std::filesystem::exists(*dir_ / "a.spr"));
  // The result panel comes to the front; Escape closes it.
  QVERIFY(QTest::qWaitForWindowActive(form.ResultPanel()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QTRY_VERIFY(form.ResultPanel() == nullptr);
  form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&form));

  // Ctrl+L goes to the path field; a folder typed there and Enter goes to it.
  QTest::keyClick(&form.Files, Qt::Key_L, Qt::ControlModifier);
  QCOMPARE(QApplication::focusWidget(), &form.PathEdit);
  QVERIFY(form.PathEdit.hasSelectedText());
  QTest::keyClicks(&form.PathEdit, ToQString(*dir_ / "elsewhere"));
  QTest::keyClick(&form.PathEdit, Qt::Key_Return);
  QCOMPARE(form.Dirs.Directory(), ToQString(*dir_ / "elsewhere"));

  // Ctrl+O asks for a folder and goes there.
  QTest::keyClick(&form.Files, Qt::Key_O, Qt::ControlModifier);
  auto* folders = form.findChild<QFileDialog*>("OpenFolderDialog");
  QVERIFY(folders != nullptr);
  QVERIFY(folders->isVisible());
  folders->setDirectory(ToQString(dir_->Path()));
  folders->selectFile(ToQString(dir_->Path()));
  QMetaObject::invokeMethod(folders, "accept");
  QTRY_COMPARE(form.Dirs.Directory(), ToQString(dir_->Path()));
  form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&form));

  // Ctrl+, opens the options.
  QTest::keyClick(&form.Files, Qt::Key_Comma, Qt::ControlModifier);
  QTRY_VERIFY(form.OptionsDialog() != nullptr);
  form.OptionsDialog()->reject();
  QTRY_VERIFY(form.OptionsDialog() == nullptr);
  form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&form));

  // Ctrl+Q quits: the window closes, keeping its size and place.
  QTest::keyClick(&form.Files, Qt::Key_Q, Qt::ControlModifier);
  QTRY_VERIFY(!form.isVisible());
  QTRY_VERIFY(!settings_->Value("window/geometry").isEmpty());
}

void TMenusStatusTest::ContextMenuStays() {
  Start();
  QStringList items;
  for (QAction* action : form_->Img.actions())
    if (!action->isSeparator()) items << Plain(action->text());
  QVERIFY(items.contains("Show sprite"));
  QVERIFY(items.contains("Zoom 2×"));
  QVERIFY(items.contains("Play animation"));
  QCOMPARE(form_->Img.contextMenuPolicy(), Qt::ActionsContextMenu);
}

void TMenusStatusTest::HelpMenu() {
  Start();
  TForm1& form = *form_;
  // F1: the desktop's viewer of manual pages, given the page.
  QTest::keyClick(&form.Files, Qt::Key_F1);
  QCOMPARE(opened_, QList<QUrl>{QUrl("man:sprite-converter(1)")});
  // Without one (as on the offscreen platform), the page as the program
  // carries it, menus and shortcuts among it.
  QDesktopServices::unsetUrlHandler("man");
  form.ManualItem.trigger();
  auto* manual = form.findChild<QPlainTextEdit*>("ManualText");
  QVERIFY(manual != nullptr);
  QVERIFY2(manual->toPlainText().contains("sprite-converter"), qPrintable(manual->toPlainText()));
  QVERIFY(manual->toPlainText().contains("Ctrl+Return"));
  manual->window()->close();

  // About: the version and the licences.
  QString about;
  WhenModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) return false;
    about = box->text();
    box->accept();
    return true;
  });
  form.AboutItem.trigger();
  QVERIFY2(about.contains(QString::fromUtf8(sprconv::kVersion)), qPrintable(about));
  for (const char* licence : {"LGPL", "libspng", "giflib", "zlib"})
    QVERIFY2(about.contains(QLatin1String(licence)), licence);
}

void TMenusStatusTest::StatusBar() {
  const std::filesystem::path png = *dir_ / "ball.png";
  sctest::WritePatternPng(png, 10, 7);
  Start();
  TForm1& form = *form_;
  QVERIFY(form.statusBar()->isVisible());
  QVERIFY(sctest::ChooseFile(form, "ball.png"));
  QVERIFY(sctest::WaitForPreview(form));
  const qint64 bytes = QFileInfo(ToQString(png)).size();
  QCOMPARE(form.FileStatus.text(),
           QStringLiteral("ball.png: 10 × 7 pixels, %1 bytes").arg(QLocale().toString(bytes)));
  QCOMPARE(form.ViewStatus.text(), QStringLiteral("Image, fit"));
  // What the options would write, worked out after the picture.
  const QString sprite = QStringLiteral("Sprite: %1 bytes")
                             .arg(QLocale().toString(static_cast<qulonglong>(JobBytes(png, {}))));
  QTRY_COMPARE(form.SpriteStatus.text(), sprite);

  // The view and zoom as chosen; the size again for other options.
  form.ShowSpriteItem.trigger();
  QTest::keyClick(&form.Files, Qt::Key_2, Qt::ControlModifier);
  QVERIFY(sctest::WaitForPreview(form));
  QCOMPARE(form.ViewStatus.text(), QStringLiteral("Sprite, 2×"));
  QTest::mouseClick(&form.Mode16Button, Qt::LeftButton);
  QTest::mouseClick(&form.RLECheck, Qt::LeftButton);
  const std::uint64_t mode16 = JobBytes(png, {{"mode", "16"}, {"no-rle", "true"}});
  QTRY_COMPARE(
      form.SpriteStatus.text(),
      QStringLiteral("Sprite: %1 bytes").arg(QLocale().toString(static_cast<qulonglong>(mode16))));
  // Options that do not fit together: png2spr's words.
  form.Settings.Set("keep-empty", "true");
  QTRY_COMPARE(form.SpriteStatus.text(), QStringLiteral("--keep-empty goes with --frames"));
}

void TMenusStatusTest::StatusOfFrames() {
  const std::filesystem::path png = *dir_ / "sheet.png";
  sctest::WritePatternPng(png, 8, 4);
  Start({"frames=2x2"});
  TForm1& form = *form_;
  QVERIFY(sctest::ChooseFile(form, "sheet.png"));
  QVERIFY(sctest::WaitForPreview(form));
  const auto number = [](std::uint64_t n) {
    return QLocale().toString(static_cast<qulonglong>(n));
  };
  QTRY_COMPARE(form.SpriteStatus.text(), QStringLiteral("8 frames: 8 files, %1 bytes")
                                             .arg(number(JobBytes(png, {{"frames", "2x2"}}))));
  form.Settings.Set("chain", "true");
  QTRY_COMPARE(form.SpriteStatus.text(),
               QStringLiteral("8 frames: 1 file, %1 bytes")
                   .arg(number(JobBytes(png, {{"frames", "2x2"}, {"chain", "true"}}))));
  // A size that is no whole number of frames: the status says so.
  form.Settings.Set("frames", "3x3");
  QTRY_VERIFY2(form.FileStatus.text().contains("no frames: "), qPrintable(form.FileStatus.text()));
}

void TMenusStatusTest::ResultPanel() {
  sctest::WritePatternPng(*dir_ / "b.png", 3, 3);
  sctest::WritePatternPng(*dir_ / "a.png", 4, 2);
  sctest::WriteBrokenPng(*dir_ / "c.png");
  Start({"output-dir=out"});
  TForm1& form = *form_;
  QVERIFY(sctest::WaitForFiles(form));
  form.Files.selectAll();
  QTest::mouseClick(&form.ConvertButton, Qt::LeftButton);
  QVERIFY(sctest::WaitForBatch(form));
  sprconv::TResultPanel* panel = form.ResultPanel();
  QVERIFY(panel != nullptr);
  QVERIFY(panel->isVisible());
  const QString out = ToQString(*dir_ / "out");
  // The counts name the folder written to, the list what is there now.
  QCOMPARE(panel->Summary.text(), QStringLiteral("Converted 2 of 3 files into %1.").arg(out));
  QCOMPARE(sctest::WrittenLines(*panel), (QStringList{"a.spr", "b.spr"}));
  QCOMPARE(sctest::ProblemLines(*panel), QStringList{"c.png: not a PNG file"});
  QVERIFY(std::filesystem::exists(*dir_ / "out" / "a.spr"));
  QVERIFY(panel->Result().Failed);
  // "Open output folder" hands the folder to the desktop's file manager.
  QTest::mouseClick(panel->OpenFolderButton, Qt::LeftButton);
  QCOMPARE(opened_, QList<QUrl>{QUrl::fromLocalFile(out)});
  // So does the File menu, after the panel is closed.
  QTest::keyClick(panel, Qt::Key_Escape);
  QTRY_VERIFY(form.ResultPanel() == nullptr);
  form.OpenOutputItem.trigger();
  QCOMPARE(opened_.size(), 2);
  QCOMPARE(opened_.last(), QUrl::fromLocalFile(out));
}

// The question before replacing names what each input's plan writes, as
// the batch will write it: a sheet's frame files (those an earlier cut left
// too, which the cut may write again), an image of a folder below the one
// chosen in its mirrored folder; nothing of other names.
void TMenusStatusTest::ReplaceQuestionNamesThePlannedFiles() {
  namespace fs = std::filesystem;
  fs::create_directories(*dir_ / "sub" / "deeper");
  fs::create_directories(*dir_ / "out" / "deeper");
  fs::create_directories(*dir_ / "out" / "sub" / "deeper");
  sctest::WritePatternPng(*dir_ / "sheet.png", 4, 2);
  sctest::WritePatternPng(*dir_ / "sub" / "deeper" / "c.png", 2, 2);
  const std::vector<std::uint8_t> older(100, 0xAA);
  for (const char* name :
       {"sheet_0.spr", "sheet_12.spr", "sheet.spr", "sheet_01.spr", "sheet_x.spr", "deeper/c_0.spr",
        "deeper/c.spr", "c_0.spr", "sub/deeper/c_0.spr"})
    sctest::WriteFile(*dir_ / "out" / name, older);
  Start({"frames=2x2", "recursive=true", "output-dir=out"});
  TForm1& form = *form_;
  QVERIFY(sctest::WaitForFiles(form));
  form.Files.item(sctest::RowOf(form.Files, "sheet.png"))->setSelected(true);
  form.Files.item(sctest::RowOf(form.Files, "sub"))->setSelected(true);
  const auto ask = [&]() -> QMessageBox* {
    QTest::mouseClick(&form.ConvertButton, Qt::LeftButton);
    return QTest::qWaitFor([&] { return form.Batch.Question() != nullptr; }, 10000)
               ? form.Batch.Question()
               : nullptr;
  };
  QMessageBox* box = ask();
  QVERIFY(box != nullptr);
  QCOMPARE(box->text(), QStringLiteral("3 files are there already and will be replaced:"));
  const fs::path out = *dir_ / "out";
  QCOMPARE(box->informativeText(),
           QStringList({ToQString(out / "deeper" / "c_0.spr"), ToQString(out / "sheet_0.spr"),
                        ToQString(out / "sheet_12.spr")})
               .join(QLatin1Char('\n')));
  QTest::keyClick(box, Qt::Key_Escape);
  QVERIFY(sctest::WaitForBatch(form));
  QVERIFY(!fs::exists(out / "sheet_1.spr"));
  QCOMPARE(sctest::ReadFile(out / "sheet_0.spr"), older);

  box = ask();
  QVERIFY(box != nullptr);
  QTest::keyClick(box, Qt::Key_Return);
  QVERIFY(sctest::WaitForBatch(form));
  sprconv::TResultPanel* panel = form.ResultPanel();
  QVERIFY(panel != nullptr);
  QCOMPARE(sctest::WrittenLines(*panel),
           (QStringList{"sheet_0.spr", "sheet_1.spr", QDir::toNativeSeparators("deeper/c_0.spr")}));
  QVERIFY(sctest::ReadFile(out / "sheet_0.spr") != older);
  // The frame an earlier cut left is not written, and said so.
  QCOMPARE(sctest::ReadFile(out / "sheet_12.spr"), older);
  const QStringList problems = sctest::ProblemLines(*panel);
  QCOMPARE(problems.size(), 1);
  QVERIFY2(problems[0].startsWith("sheet.png: warning: "), qPrintable(problems[0]));
  for (const char* name : {"sheet.spr", "sheet_01.spr", "sheet_x.spr", "deeper/c.spr", "c_0.spr",
                           "sub/deeper/c_0.spr"})
    QCOMPARE(sctest::ReadFile(out / name), older);
}

// With --update the result counts the files that were up to date apart, as
// png2spr's closing line does, the question leaves them out, and a record
// of what made the outputs that cannot be written is said in the panel.
void TMenusStatusTest::UpdateCountsAndWarnings() {
  namespace fs = std::filesystem;
  sctest::WritePatternPng(*dir_ / "a.png", 2, 2);
  sctest::WritePatternPng(*dir_ / "b.png", 3, 2);
  Start({"update=true", "output-dir=out"});
  TForm1& form = *form_;
  QVERIFY(sctest::WaitForFiles(form));
  const fs::path out = *dir_ / "out";
  const QString into = ToQString(out);
  // Converts the named files, says Replace to the question if it comes
  // (asked: what it named, empty when none came), and gives the result.
  QString asked;
  const auto convert = [&](const QStringList& names) -> sprconv::TResultPanel* {
    form.Files.clearSelection();
    for (const QString& name : names)
      form.Files.item(sctest::RowOf(form.Files, name))->setSelected(true);
    QTest::mouseClick(&form.ConvertButton, Qt::LeftButton);
    asked.clear();
    if (!QTest::qWaitFor([&] { return form.Batch.Question() != nullptr || !form.BatchRunning(); },
                         60000))
      return nullptr;
    if (QMessageBox* box = form.Batch.Question()) {
      asked = box->informativeText();
      QTest::keyClick(box, Qt::Key_Return);
    }
    return sctest::WaitForBatch(form) ? form.ResultPanel() : nullptr;
  };

  sprconv::TResultPanel* panel = convert({"a.png", "b.png"});
  QVERIFY(panel != nullptr);
  QCOMPARE(panel->Summary.text(),
           QStringLiteral("Converted 2, 0 up to date, 0 failed of 2 files into %1.").arg(into));
  QVERIFY(fs::is_regular_file(out / ".sprite-converter.json"));
  // Nothing changed: nothing to replace, nothing written.
  panel = convert({"a.png", "b.png"});
  QVERIFY(panel != nullptr);
  QCOMPARE(asked, QString());
  QCOMPARE(panel->Summary.text(),
           QStringLiteral("Converted 0, 2 up to date, 0 failed of 2 files into %1.").arg(into));
  QCOMPARE(sctest::WrittenLines(*panel), QStringList{});
  QVERIFY(!panel->Result().Failed);
  // One image changed: only its output is asked about and written.
  sctest::WritePatternPng(*dir_ / "a.png", 3, 3);
  panel = convert({"a.png", "b.png"});
  QVERIFY(panel != nullptr);
  QCOMPARE(asked, ToQString(out / "a.spr"));
  QCOMPARE(panel->Summary.text(),
           QStringLiteral("Converted 1, 1 up to date, 0 failed of 2 files into %1.").arg(into));
  QCOMPARE(sctest::WrittenLines(*panel), QStringList{"a.spr"});
  // A record that cannot be written: the outputs are written all the same,
  // and the panel says what --update will do.
  fs::remove(out / ".sprite-converter.json");
  fs::create_directory(out / ".sprite-converter.json");
  sctest::WritePatternPng(*dir_ / "b.png", 1, 4);
  panel = convert({"b.png"});
  QVERIFY(panel != nullptr);
  QCOMPARE(asked, ToQString(out / "b.spr"));
  QCOMPARE(panel->Summary.text(),
           QStringLiteral("Converted 1, 0 up to date, 0 failed of 1 files into %1.").arg(into));
  QCOMPARE(sctest::WrittenLines(*panel), QStringList{"b.spr"});
  // The folder in the record's place is said twice: it is ignored as a
  // record, and it cannot be replaced by one.
  const QStringList problems = sctest::ProblemLines(*panel);
  QCOMPARE(problems.size(), 2);
  QVERIFY2(problems[0].startsWith("warning: ") && problems[0].contains(".sprite-converter.json") &&
               problems[0].contains(" is ignored ("),
           qPrintable(problems[0]));
  QVERIFY2(problems[1].startsWith("warning: ") && problems[1].contains(".sprite-converter.json") &&
               problems[1].endsWith("; --update will go by the times of its files"),
           qPrintable(problems[1]));
  QVERIFY(panel->Result().Failed);
  // A joined file that is up to date is named.
  fs::remove(out / ".sprite-converter.json");
  form.Settings.Set("join", "walk");
  panel = convert({"a.png", "b.png"});
  QVERIFY(panel != nullptr);
  QCOMPARE(panel->Summary.text(), QStringLiteral("Joined 2 files into walk.spr in %1.").arg(into));
  panel = convert({"a.png", "b.png"});
  QVERIFY(panel != nullptr);
  QCOMPARE(asked, QString());
  QCOMPARE(panel->Summary.text(), QStringLiteral("walk.spr is up to date in %1.").arg(into));
  QCOMPARE(sctest::WrittenLines(*panel), QStringList{});
}

// A batch of the window, without --update, records what made its files as
// png2spr does: png2spr --update with the options the window used finds
// them up to date, and with others converts them again (before, only a
// batch with --update began the record, and the times vouched for files
// made with any options).
void TMenusStatusTest::Png2sprUpdateKnowsWhatTheWindowMade() {
  namespace fs = std::filesystem;
  sctest::WritePatternPng(*dir_ / "a.png", 3, 2);
  sctest::WritePatternPng(*dir_ / "b.png", 2, 4);
  Start({"output-dir=out"});
  TForm1& form = *form_;
  QVERIFY(sctest::WaitForFiles(form));
  form.Mode16Button.click();
  form.AssemblyButton.click();
  form.Files.clearSelection();
  for (const char* name : {"a.png", "b.png"})
    form.Files.item(sctest::RowOf(form.Files, name))->setSelected(true);
  QTest::mouseClick(&form.ConvertButton, Qt::LeftButton);
  QVERIFY(sctest::WaitForBatch(form));
  const fs::path out = *dir_ / "out";
  QVERIFY(fs::is_regular_file(out / "a.asm"));
  QVERIFY(fs::is_regular_file(out / ".sprite-converter.json"));

  const auto update = [&](const std::vector<std::string>& options) {
    std::vector<std::string> args = {"--update", "-o", "out"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"a.png", "b.png"});
    return sctest::RunProcess(PNG2SPR_EXE, args, dir_->Path());
  };
  sctest::TProcessResult run = update({"-m", "16", "-f", "asm"});
  QCOMPARE(run.ExitCode, 0);
  QCOMPARE(QString::fromStdString(run.Err),
           QStringLiteral("converted 0, 2 up to date, 0 failed of 2 files\n"));
  run = update({"-m", "32", "-f", "asm"});
  QCOMPARE(run.ExitCode, 0);
  QCOMPARE(QString::fromStdString(run.Err),
           QStringLiteral("converted 2, 0 up to date, 0 failed of 2 files\n"));
  QVERIFY(sctest::ReadText(out / "a.asm").find("\n* options --mode 32 ") != std::string::npos);
}

QTEST_MAIN(TMenusStatusTest)
#include "menus_status_test.moc"

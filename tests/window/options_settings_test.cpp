// The window's options beyond its main controls and its settings: read from
// the settings file at start (what cannot be used is ignored with a note),
// written at every change, offered in the options dialog (made from
// png2spr's table of options, worked by keyboard), settled as png2spr
// settles them before a batch starts, and written by the batch as png2spr's
// job writes them.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QtTest>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "conversion/job.h"
#include "conversion/job_options.h"
#include "form_fixture.h"
#include "option_settings.h"
#include "output/stream.h"
#include "reading/sprite_reader.h"

using sctest::ToQString;
using sprconv::TForm1;

namespace {

QByteArray SettingsText(const QStringList& lines) {
  return (QStringLiteral("[General]\n") + lines.join(QLatin1Char('\n')) + QLatin1Char('\n'))
      .toUtf8();
}

// What png2spr's job writes for the input with the options given as png2spr
// takes them: the one output file's bytes.
std::vector<std::uint8_t> JobOutput(const std::filesystem::path& input,
                                    const sprconv::TOptionTexts& texts) {
  sprconv::TJobOptions job;
  if (const auto fault = sprconv::SettleJobOptions(texts, job)) throw std::runtime_error(*fault);
  sprconv::TMemoryStream stream;
  sprconv::TJobContext context;
  context.Stream = &stream;
  const sprconv::TJobReport report = sprconv::RunJob(input, job, context);
  if (report.Outputs.size() != 1) throw std::runtime_error("the job wrote no single output");
  return stream.Bytes;
}

// Presses Tab until the control of the named option has the focus; false
// when the chain comes round without it.
[[nodiscard]] bool TabTo(const QString& name) {
  for (int i = 0; i < 100; ++i) {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) return false;
    if (focus->objectName() == name) return true;
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  return false;
}

// The message box the window shows last, once it is there.
[[nodiscard]] bool WaitForReport(const TForm1& form) {
  return QTest::qWaitFor([&] { return form.BatchReport() != nullptr; }, 10000);
}

// Whether every option of the options dialog has its default.
bool DialogDefaults(const TForm1& form) {
  const sprconv::TWindowOptions defaults;
  for (const sprconv::TOptionSpec* spec : sprconv::DialogOptions())
    if (form.Settings.Text(spec->Name) != defaults.Text(spec->Name)) return false;
  return true;
}

}  // namespace

class TOptionsSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void SettingsReadAtStart();
  void BadSettingsIgnored_data();
  void BadSettingsIgnored();
  void ChangesWrittenAtOnce();
  void DialogFromTheTable();
  void DialogByKeyboard();
  void FramesEachToAFile();
  void RefusedBeforeStart_data();
  void RefusedBeforeStart();
  void OutputFolder();
  void SettingsFileThatIsAFifo();
  void SettingsFileThatIsReadOnly();
  void BadValuesShownOnce();

 private:
  // Starts the window from a settings file of these lines (none: no file).
  void Start(const QStringList& lines);

  std::unique_ptr<sctest::TTempDir> dir_;
  std::unique_ptr<sctest::TSettingsHome> settings_;
  std::unique_ptr<TForm1> form_;
};

void TOptionsSettingsTest::init() {
  dir_ = std::make_unique<sctest::TTempDir>();
}

void TOptionsSettingsTest::cleanup() {
  form_.reset();
  settings_.reset();
  dir_.reset();
}

void TOptionsSettingsTest::Start(const QStringList& lines) {
  form_.reset();
  settings_ =
      std::make_unique<sctest::TSettingsHome>(lines.isEmpty() ? QByteArray() : SettingsText(lines));
  form_ = std::make_unique<TForm1>();
  form_->show();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void TOptionsSettingsTest::SettingsReadAtStart() {
  const QString folder = ToQString(dir_->Path());
  Start({"mode=64", "mask=bitmask", "format=asm", "underscore=true", "name=ball", "origin-x=-1",
         "origin-y=$10", "no-rle=true", "shadow=true", "frames=2x2", "chain=true", "ql=4,8",
         "dither=true", "transparent=FF00FF", "alpha-threshold=7", "animate=\"60,120\"",
         "folder=" + folder});
  TForm1& form = *form_;
  QCOMPARE(form.SettingsNotes(), QStringList());
  QVERIFY(form.Mode64Button.isChecked());
  QVERIFY(form.BitmaskButton.isChecked());
  QVERIFY(form.AssemblyButton.isChecked());
  QVERIFY(form.SepBox.isChecked());
  QCOMPARE(form.NameEdit.text(), QStringLiteral("ball"));
  QCOMPARE(form.XOEdit.text(), QStringLiteral("-1"));
  QCOMPARE(form.YOEdit.text(), QStringLiteral("$10"));
  QVERIFY(!form.RLECheck.isChecked());
  // Kept ticked, but offered with the alpha mask only.
  QVERIFY(form.ShadowCheck.isChecked());
  QVERIFY(!form.ShadowCheck.isEnabled());
  QCOMPARE(form.Dirs.Directory(), folder);
  const sprconv::TOptionTexts dialog = form.Settings.Texts();
  QCOMPARE(dialog.at("frames"), std::string("2x2"));
  QCOMPARE(dialog.at("chain"), std::string("true"));
  QCOMPARE(dialog.at("ql"), std::string("4,8"));
  QCOMPARE(dialog.at("animate"), std::string("60,120"));
  QCOMPARE(dialog.at("transparent"), std::string("FF00FF"));
  QVERIFY(form.ShowQl4Item.isEnabled());
  QVERIFY(form.ShowQl8Item.isEnabled());

  // Without a settings file: the defaults, and QL views not offered.
  Start({});
  QCOMPARE(form_->SettingsNotes(), QStringList());
  QVERIFY(form_->Mode32Button.isChecked());
  QVERIFY(form_->AlphaButton.isChecked());
  QVERIFY(form_->BinaryButton.isChecked());
  QVERIFY(form_->RLECheck.isChecked());
  QVERIFY(DialogDefaults(*form_));
  QVERIFY(!form_->ShowQl4Item.isEnabled());
  QVERIFY(!form_->ShowQl8Item.isEnabled());
}

void TOptionsSettingsTest::BadSettingsIgnored_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QString>("note");  // what the note says after "ignored: "

  QTest::newRow("mode") << "mode=12"
                        << "--mode must be 16, 32 or 64, not 12";
  QTest::newRow("mask") << "mask=soft"
                        << "--mask must be alpha, bitmask or solid, not soft";
  QTest::newRow("frames") << "frames=abc"
                          << "--frames takes the size of a frame as WxH (16x16), not abc";
  QTest::newRow("ql") << "ql=5"
                      << "--ql takes 4, 8 or 4,8, not 5";
  QTest::newRow("threshold") << "alpha-threshold=0"
                             << "--alpha-threshold must be a whole number from 1 to 255, not 0";
  QTest::newRow("flag") << "chain=maybe"
                        << "--chain is a flag: true or false, not maybe";
  QTest::newRow("origin") << "origin-x=zz"
                          << "no whole number, decimal or hexadecimal";
  QTest::newRow("name") << "name=ball!"
                        << "no valid label";
  QTest::newRow("folder") << "folder=/no/such/folder"
                          << "no such folder";
  QTest::newRow("unknown") << "colour=blue"
                           << "no setting of that name";
  QTest::newRow("not a setting") << "jobs=4"
                                 << "no setting of that name";
}

void TOptionsSettingsTest::BadSettingsIgnored() {
  QFETCH(QString, line);
  QFETCH(QString, note);
  // The value that cannot be used is left out; the others are taken.
  Start({"mask=solid", line, "format=asm"});
  TForm1& form = *form_;
  QCOMPARE(form.SettingsNotes().size(), 1);
  const QString path = ToQString(settings_->File());
  QCOMPARE(form.SettingsNotes().front(), path + ": " + line + " ignored: " + note);
  QVERIFY(form.SolidButton.isChecked() || line.startsWith("mask"));
  QVERIFY(form.AssemblyButton.isChecked());
  QVERIFY(form.Mode32Button.isChecked());
  QCOMPARE(form.XOEdit.text(), QStringLiteral("0"));
  QCOMPARE(form.NameEdit.text(), QString());
  QVERIFY(DialogDefaults(form));
}

void TOptionsSettingsTest::ChangesWrittenAtOnce() {
  Start({});
  TForm1& form = *form_;
  QVERIFY(!std::filesystem::exists(settings_->File()));  // nothing changed yet
  // Written as soon as the event is handled, off the window's thread.
  QTest::mouseClick(&form.Mode64Button, Qt::LeftButton);
  QTRY_COMPARE(settings_->Value("mode"), QStringLiteral("64"));
  QCOMPARE(settings_->Value("mask"), QStringLiteral("alpha"));  // every setting is written
  QTest::mouseClick(&form.RLECheck, Qt::LeftButton);
  QTRY_COMPARE(settings_->Value("no-rle"), QStringLiteral("true"));
  form.NameEdit.setFocus();
  QTest::keyClicks(&form.NameEdit, "ball");
  QTRY_COMPARE(settings_->Value("name"), QStringLiteral("ball"));
  QVERIFY(form.Dirs.SetDirectory(ToQString(dir_->Path())));
  QTRY_COMPARE(settings_->Value("folder"), ToQString(dir_->Path()));

  // The next start shows them.
  form_.reset();
  form_ = std::make_unique<TForm1>();
  QVERIFY(form_->Mode64Button.isChecked());
  QVERIFY(!form_->RLECheck.isChecked());
  QCOMPARE(form_->NameEdit.text(), QStringLiteral("ball"));
  QCOMPARE(form_->Dirs.Directory(), ToQString(dir_->Path()));
  QCOMPARE(form_->SettingsNotes(), QStringList());
}

void TOptionsSettingsTest::DialogFromTheTable() {
  Start({"frames=16x8", "keep-empty=true"});
  TForm1& form = *form_;
  form.OpenOptions();
  sprconv::TOptionsDialog* dialog = form.OptionsDialog();
  QVERIFY(dialog != nullptr);
  // Every option of the table that the window offers and the main controls
  // do not show, by its label, with png2spr's name and help in its tooltip.
  int shown = 0;
  const auto text = [](std::string_view view) {
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
  };
  for (const sprconv::TOptionSpec& spec : sprconv::OptionSpecs()) {
    const QString name = text(spec.Name);
    QWidget* control = dialog->Control(name);
    if (!sprconv::WindowOffers(spec) || sprconv::InMainControls(spec.Name)) {
      QVERIFY2(control == nullptr, qPrintable(name));
      continue;
    }
    QVERIFY2(control != nullptr, qPrintable(name));
    ++shown;
    QVERIFY2(!spec.Label.empty(), qPrintable(name));
    QVERIFY2(control->toolTip().startsWith("--" + name), qPrintable(control->toolTip()));
    QVERIFY2(control->toolTip().endsWith(text(spec.Help)), qPrintable(control->toolTip()));
    QCOMPARE(control->accessibleName(), text(spec.Label));
    QVERIFY2(control->focusPolicy() & Qt::TabFocus, qPrintable(name));
    if (spec.Value.empty()) {
      auto* box = qobject_cast<QCheckBox*>(control);
      QVERIFY2(box != nullptr, qPrintable(name));
      QCOMPARE(box->text(), text(spec.Label));
    } else if (spec.OptionalValue) {
      // Ticked to give it, alone or with the values beside it.
      auto* box = qobject_cast<QCheckBox*>(control);
      QVERIFY2(box != nullptr, qPrintable(name));
      QCOMPARE(box->text(), text(spec.Label) + ":");
      QVERIFY(dialog->findChild<QLineEdit*>(name + "-values") != nullptr);
    } else {
      // Its caption is the label, and takes the keyboard to it.
      bool captioned = false;
      for (const QLabel* label : dialog->findChildren<QLabel*>())
        captioned =
            captioned || (label->buddy() == control && label->text() == text(spec.Label) + ":");
      QVERIFY2(captioned, qPrintable(name));
    }
  }
  // The whole of png2spr that shapes what is written, --join and
  // --frames-from among it.
  QVERIFY(shown >= 15);
  QVERIFY(dialog->Control("join") != nullptr && dialog->Control("frames-from") != nullptr);
  QCOMPARE(qobject_cast<QLineEdit*>(dialog->Control("frames"))->text(), QStringLiteral("16x8"));
  QVERIFY(qobject_cast<QCheckBox*>(dialog->Control("keep-empty"))->isChecked());
  // A default shows as the edit's placeholder.
  auto* threshold = qobject_cast<QLineEdit*>(dialog->Control("alpha-threshold"));
  QCOMPARE(threshold->text(), QString());
  QCOMPARE(threshold->placeholderText(), QStringLiteral("1"));

  // Restore Defaults, then Cancel: nothing changes.
  dialog->RestoreDefaults();
  QVERIFY(!qobject_cast<QCheckBox*>(dialog->Control("keep-empty"))->isChecked());
  dialog->reject();
  QCOMPARE(form.Settings.Text("frames"), std::string("16x8"));
  QTest::qWait(50);
  QCOMPARE(settings_->Value("keep-empty"), QStringLiteral("true"));  // nothing was written
}

void TOptionsSettingsTest::DialogByKeyboard() {
  const std::filesystem::path png = *dir_ / "sheet.png";
  sctest::WritePatternPng(png, 4, 2);
  Start({"folder=" + ToQString(dir_->Path())});
  TForm1& form = *form_;

  // Alt+O opens the dialog; Tab reaches each option, Space ticks, Enter keeps.
  QTest::keyClick(&form, Qt::Key_O, Qt::AltModifier);
  QVERIFY(QTest::qWaitFor([&] { return form.OptionsDialog() != nullptr; }, 5000));
  sprconv::TOptionsDialog* dialog = form.OptionsDialog();
  QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }, 5000));
  QVERIFY(TabTo("frames"));
  QTest::keyClicks(QApplication::focusWidget(), "2x2");
  QVERIFY(TabTo("chain"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  QVERIFY(TabTo("ql"));
  QTest::keyClicks(QApplication::focusWidget(), "8");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QVERIFY(QTest::qWaitFor([&] { return form.OptionsDialog() == nullptr; }, 5000));
  QCOMPARE(form.Settings.Text("frames"), std::string("2x2"));
  QCOMPARE(form.Settings.Text("chain"), std::string("true"));
  QCOMPARE(form.Settings.Text("ql"), std::string("8"));
  QTRY_COMPARE(settings_->Value("frames"), QStringLiteral("2x2"));
  QCOMPARE(settings_->Value("chain"), QStringLiteral("true"));
  QVERIFY(!form.ShowQl4Item.isEnabled());
  QVERIFY(form.ShowQl8Item.isEnabled());

  // Converted as png2spr converts "--frames 2x2 --chain --ql 8": one file of
  // the two frames, each followed by its QL mode 8 version.
  QVERIFY(sctest::ChooseFile(form, "sheet.png"));
  QTest::mouseClick(&form.ConvertButton, Qt::LeftButton);
  QVERIFY(sctest::WaitForBatch(form));
  QCOMPARE(form.BatchReport(), nullptr);
  const std::vector<std::uint8_t> written = sctest::ReadFile(*dir_ / "sheet.spr");
  QCOMPARE(written, JobOutput(png, {{"frames", "2x2"}, {"chain", "true"}, {"ql", "8"}}));
  const sprconv::TMemorySource source(written);
  QCOMPARE(sprconv::ReadSpriteChain(source).size(), std::size_t{4});
}

void TOptionsSettingsTest::FramesEachToAFile() {
  const std::filesystem::path png = *dir_ / "sheet.png";
  sctest::WritePatternPng(png, 6, 2);
  Start({"frames=2x2", "mode=16", "folder=" + ToQString(dir_->Path())});
  TForm1& form = *form_;
  QVERIFY(sctest::ChooseFile(form, "sheet.png"));
  QTest::mouseClick(&form.ConvertButton, Qt::LeftButton);
  QVERIFY(sctest::WaitForBatch(form));
  QCOMPARE(form.BatchReport(), nullptr);
  for (const char* name : {"sheet_0.spr", "sheet_1.spr", "sheet_2.spr"}) {
    const std::vector<std::uint8_t> bytes = sctest::ReadFile(*dir_ / name);
    const sprconv::TSpriteImage sprite = sprconv::ReadSprite(bytes);
    QCOMPARE(sprite.Header.Width, 2);
    QCOMPARE(sprite.Mode, sprconv::cm16);
  }
  QVERIFY(!std::filesystem::exists(*dir_ / "sheet.spr"));
}

void TOptionsSettingsTest::RefusedBeforeStart_data() {
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<QString>("refusal");  // png2spr's words

  QTest::newRow("animate without frames")
      << QStringList{"animate=100"}
      << "--animate needs --frames, --frames-from or --join (or animated GIF or Aseprite inputs): "
         "the frames it shows";
  QTest::newRow("keep-empty without frames")
      << QStringList{"keep-empty=true"} << "--keep-empty goes with --frames";
}

void TOptionsSettingsTest::RefusedBeforeStart() {
  QFETCH(QStringList, lines);
  QFETCH(QString, refusal);
  sctest::WritePatternPng(*dir_ / "a.png", 4, 4);
  Start(lines << "folder=" + ToQString(dir_->Path()));
  TForm1& form = *form_;
  QCOMPARE(form.SettingsNotes(), QStringList());  // each value is fine on its own
  QVERIFY(sctest::ChooseFile(form, "a.png"));
  QTest::mouseClick(&form.ConvertButton, Qt::LeftButton);
  QVERIFY(WaitForReport(form));
  QVERIFY(!form.BatchRunning());
  QCOMPARE(form.BatchReport()->text(), refusal);
  QCOMPARE(form.BatchReport()->icon(), QMessageBox::Warning);
  QCOMPARE(std::distance(std::filesystem::directory_iterator(dir_->Path()),
                         std::filesystem::directory_iterator()),
           1);
}

void TOptionsSettingsTest::OutputFolder() {
  const std::filesystem::path png = *dir_ / "a.png";
  sctest::WritePatternPng(png, 4, 4);
  // A folder given without a path from the root lies beside the files.
  Start({"output-dir=out/sprites", "format=asm", "folder=" + ToQString(dir_->Path())});
  TForm1& form = *form_;
  QVERIFY(sctest::ChooseFile(form, "a.png"));
  QTest::mouseClick(&form.ConvertButton, Qt::LeftButton);
  QVERIFY(sctest::WaitForBatch(form));
  QCOMPARE(form.BatchReport(), nullptr);
  QCOMPARE(sctest::ReadFile(*dir_ / "out" / "sprites" / "a.asm"),
           JobOutput(png, {{"format", "asm"}}));
  QVERIFY(!std::filesystem::exists(*dir_ / "a.asm"));
}

// A FIFO in the settings file's place: the window shows at once, says that
// it is ignored, and leaves it as it is however the settings change.
void TOptionsSettingsTest::SettingsFileThatIsAFifo() {
  settings_ = std::make_unique<sctest::TSettingsHome>();
  std::filesystem::create_directories(settings_->File().parent_path());
  QCOMPARE(::mkfifo(settings_->File().c_str(), 0600), 0);
  QElapsedTimer clock;
  clock.start();
  form_ = std::make_unique<TForm1>();
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  QVERIFY2(clock.elapsed() < 30000, "the window waited on the FIFO");
  TForm1& form = *form_;
  const QString note = ToQString(settings_->File()) +
                       ": not a regular file (a FIFO): ignored, so the defaults are used and "
                       "changes are not saved";
  QCOMPARE(form.SettingsNotes(), QStringList{note});
  QVERIFY(form.NoteBar.isVisible());
  QCOMPARE(form.NoteBar.Text(), note);
  QVERIFY(form.Mode32Button.isChecked());
  QTest::mouseClick(&form.Mode16Button, Qt::LeftButton);
  QCOMPARE(form.Options().ColourMode, sprconv::cm16);
  form.Settings.WaitForSaved();
  QTest::qWait(20);
  struct stat st {};
  QCOMPARE(::lstat(settings_->File().c_str(), &st), 0);
  QVERIFY(S_ISFIFO(st.st_mode));
  // Dismissed, the bar goes.
  QTest::mouseClick(&form.NoteBar.DismissButton, Qt::LeftButton);
  QVERIFY(!form.NoteBar.isVisible());
}

// A settings file that cannot be written: said once, naming the file and
// the cause; the settings stay in effect, and the file as it was.
void TOptionsSettingsTest::SettingsFileThatIsReadOnly() {
  Start({"mode=64"});
  TForm1& form = *form_;
  std::filesystem::permissions(settings_->File(), std::filesystem::perms::owner_read);
  const std::vector<std::uint8_t> before = sctest::ReadFile(settings_->File());
  QVERIFY(!form.NoteBar.isVisible());
  QTest::mouseClick(&form.BitmaskButton, Qt::LeftButton);
  const QString said = "The settings cannot be saved: cannot replace " +
                       ToQString(settings_->File()) +
                       ": Permission denied. They stay in effect until the window is closed.";
  QTRY_COMPARE(form.NoteBar.Text(), said);
  QVERIFY(form.NoteBar.isVisible());
  QCOMPARE(form.Settings.SaveFault(),
           "cannot replace " + ToQString(settings_->File()) + ": Permission denied");
  // Once: more changes fail the same way, without another word.
  QTest::mouseClick(&form.SolidButton, Qt::LeftButton);
  form.NameEdit.setFocus();
  QTest::keyClicks(&form.NameEdit, "ball");
  form.Settings.WaitForSaved();
  QTest::qWait(50);
  QCOMPARE(form.NoteBar.Text(), said);
  QCOMPARE(form.Options().MaskMode, sprconv::mmSolid);
  QCOMPARE(form.Options().ColourMode, sprconv::cm64);
  QCOMPARE(form.Options().SpriteName, std::string("ball"));
  QCOMPARE(sctest::ReadFile(settings_->File()), before);
  // Writable again: the next change is saved, all of them in it.
  std::filesystem::permissions(
      settings_->File(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  QTest::mouseClick(&form.RLECheck, Qt::LeftButton);
  QTRY_COMPARE(settings_->Value("no-rle"), QStringLiteral("true"));
  QCOMPARE(settings_->Value("mask"), QStringLiteral("solid"));
  QCOMPARE(settings_->Value("name"), QStringLiteral("ball"));
  QCOMPARE(form.Settings.SaveFault(), QString());
}

// A value that does not parse is shown once in the window, naming the key,
// and left out; the rest is taken.
void TOptionsSettingsTest::BadValuesShownOnce() {
  Start({"mode=12", "frames=32", "format=asm"});
  TForm1& form = *form_;
  const QString path = ToQString(settings_->File());
  const QStringList notes = {
      path + ": frames=32 ignored: --frames takes the size of a frame as WxH (16x16), not 32",
      path + ": mode=12 ignored: --mode must be 16, 32 or 64, not 12"};
  QCOMPARE(form.SettingsNotes(), notes);
  QVERIFY(form.NoteBar.isVisible());
  QCOMPARE(form.NoteBar.Text(), notes.join('\n'));
  QVERIFY(form.AssemblyButton.isChecked());
  QVERIFY(form.Mode32Button.isChecked());
  // Not said again while the window is open, whatever changes.
  QTest::mouseClick(&form.Mode64Button, Qt::LeftButton);
  form.Settings.WaitForSaved();
  QTest::qWait(20);
  QCOMPARE(form.NoteBar.Text(), notes.join('\n'));
  // The file written afresh holds no bad value any more.
  QTRY_COMPARE(settings_->Value("mode"), QStringLiteral("64"));
  QCOMPARE(settings_->Value("frames"), QString());
}

QTEST_MAIN(TOptionsSettingsTest)
#include "options_settings_test.moc"

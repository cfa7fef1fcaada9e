// The main window: every control's name, kind, holder, geometry, caption,
// default and tab order; the window's own properties; the keyboard's tab
// chain; the radio groups; the rule that offers the shadow only with the
// alpha mask; and the edits that take only a valid name and origin.
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QValidator>
#include <QtTest>

#include <memory>

#include "form_fixture.h"
#include "temp_dir.h"

using sprconv::TForm1;

namespace {

// Used in two ways: it marks the cells of the Controls table that do not apply to a control, and
// it is what TabIndexInHolder gives when the walk does not meet the control. A real index or a
// checked state of 0 or 1 cannot be mistaken for it.
constexpr int kNone = -1;

// The caption or text a control shows, null for controls without one.
QString CaptionOf(const QWidget* control) {
  // One cast covers push buttons, radio buttons and check boxes, as all of them derive from
  // QAbstractButton.
  if (const auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
  if (const auto* group = qobject_cast<const QGroupBox*>(control)) return group->title();
  if (const auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  if (const auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
  return {};
}

// The controls that have a place in their holder's tab order: all but the
// labels and the image.
bool HasTabOrder(const QWidget* control) {
  // Widgets without an object name are left out, so that unnamed helper widgets among the siblings
  // do not shift the indexes.
  return !control->objectName().isEmpty() && !qobject_cast<const QLabel*>(control) &&
         !qobject_cast<const sprconv::TImage*>(control);
}

// The control's place in the tab order of its holder: its index among the
// holder's controls that have one, in the order of the window's focus chain.
int TabIndexInHolder(const QWidget& window, const QWidget* control) {
  // Counts the siblings met before the control. For Files these are ConvertButton, Dirs,
  // DriveComboBox1 and FilterComboBox1, which gives 4.
  int index = 0;
  // The focus chain is a ring through the window itself, so the walk starts just after the window
  // and ends when it comes round to it.
  for (const QWidget* w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain()) {
    // Tested before the count goes up, so that the control does not count itself.
    if (w == control) return index;
    // The chain also runs through the children of group boxes and lists; the comparison of parents
    // keeps those out of the count.
    if (w->parentWidget() == control->parentWidget() && HasTabOrder(w)) ++index;
  }
  return kNone;
}

// Reads the width and height of a binary sprite file from its header.
// An invalid size when the file is missing or too short.
QSize SpriteSize(const std::filesystem::path& path) {
  // The default QSize is -1 x -1, which equals no expected size, so a sprite that was not written
  // fails the comparison in the calling test.
  if (!std::filesystem::exists(path)) return {};
  const std::vector<std::uint8_t> bytes = sctest::ReadFile(path);
  // Also keeps the reads of bytes 4 to 7 below within the data.
  if (bytes.size() < 24) return {};
  // Two 16 bit numbers, high byte first: bytes 0 and 14 give 0 << 8 | 14 = 14. The bytes are
  // widened to int before the shift, so the high byte is not lost.
  return {bytes[4] << 8 | bytes[5], bytes[6] << 8 | bytes[7]};
}

}  // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// test of the same name, which then runs once for each row. init and cleanup run around each of
// those runs, so a row gets a fresh window and cannot see what an earlier row clicked or typed.
// The tests drive the window through mouse, key and focus events or direct calls, then read its
// controls and Options().
class TForm1Test : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test finds init and cleanup by these names; under another name they would run as tests of
  // their own.
  void init();
  void cleanup();

  void Controls_data();
  void Controls();
  void Window();
  void RadioGroups();
  void TabChain_data();
  void TabChain();
  void MaskChange_data();
  void MaskChange();
  void ShadowOnlyWithAlpha_data();
  void ShadowOnlyWithAlpha();
  void Validators_data();
  void Validators();
  void EditsTakeOnlyWhatIsValid();

 private:
  // Searches the whole tree below the window, so the group box that holds the button does not
  // matter. The result is null for an unknown name, and the tests use it unchecked: pass the
  // object name of an existing button.
  QAbstractButton* Button(const QString& name) const {
    return form_->findChild<QAbstractButton*>(name);
  }

  // Each window starts from no settings file, in a folder of its own.
  std::unique_ptr<sctest::TSettingsHome> settings_;
  // Declared after settings_, so that it is destroyed first, in the same order as in cleanup.
  std::unique_ptr<TForm1> form_;
};

// The settings home has to come first: it points XDG_CONFIG_HOME at an empty folder, and the
// window is to be made while that holds.
void TForm1Test::init() {
  settings_ = std::make_unique<sctest::TSettingsHome>();
  form_ = std::make_unique<TForm1>();
  form_->show();
  // The tests read QApplication::focusWidget(), which is null while no window of the program is
  // active. If this fails, Qt Test does not go on to the test itself.
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

// The window goes before its settings home, whose destructor puts the old XDG_CONFIG_HOME back.
void TForm1Test::cleanup() {
  form_.reset();
  settings_.reset();
}

// One row for each control. The row's name is also the control's object name, by which Controls
// finds it, so the two have to be changed together.
void TForm1Test::Controls_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("holder");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QString>("caption");  // null: the control has none
  QTest::addColumn<int>("checked");      // kNone: not a check box or radio button
  QTest::addColumn<int>("tabIndex");     // kNone: no place in the tab order
  QTest::addColumn<bool>("takesFocus");

  // Null and "" mean different things here: null skips the caption check, while "" demands an
  // empty text, as for NameEdit.
  const QString null;
  // clang-format off
  QTest::newRow("ConvertButton")   << "QPushButton"     << "ClientArea" << QRect(392, 293, 91, 25)  << "Convert"                << kNone << 0     << true;
  QTest::newRow("Dirs")            << "QListWidget"     << "ClientArea" << QRect(8, 8, 145, 97)     << null                     << kNone << 1     << true;
  QTest::newRow("DriveComboBox1")  << "QComboBox"       << "ClientArea" << QRect(8, 114, 145, 19)   << null                     << kNone << 2     << true;
  QTest::newRow("FilterComboBox1") << "QComboBox"       << "ClientArea" << QRect(8, 140, 145, 21)   << null                     << kNone << 3     << true;
  QTest::newRow("Files")           << "QListWidget"     << "ClientArea" << QRect(160, 8, 145, 153)  << null                     << kNone << 4     << true;
  // A place in the tab order and taking focus are separate matters: the panel and the group boxes
  // count among their siblings but cannot hold the focus themselves.
  QTest::newRow("Panel1")          << "QFrame"          << "ClientArea" << QRect(312, 8, 169, 153)  << null                     << kNone << 5     << false;
  // The kind is compared with the class name in the meta-object, which includes the namespace.
  QTest::newRow("Img")             << "sprconv::TImage" << "Panel1"    << QRect(1, 1, 167, 151)    << null                     << kNone << kNone << false;
  QTest::newRow("GroupBox1")       << "QGroupBox"       << "ClientArea" << QRect(120, 168, 161, 73) << "Colour mode"            << kNone << 6     << false;
  // Geometry and tab index are both relative to the holder, so they start afresh in each group
  // box.
  QTest::newRow("Mode16Button")    << "QRadioButton"    << "GroupBox1" << QRect(8, 16, 129, 17)    << "Mode 16 (8 bit Aurora)" << 0     << 0     << true;
  QTest::newRow("Mode32Button")    << "QRadioButton"    << "GroupBox1" << QRect(8, 34, 129, 17)    << "Mode 32 (16 bit Darvo)" << 1     << 1     << true;
  QTest::newRow("Mode64Button")    << "QRadioButton"    << "GroupBox1" << QRect(8, 52, 129, 17)    << "Mode 64 (32 bit RGB)"   << 0     << 2     << true;
  QTest::newRow("GroupBox2")       << "QGroupBox"       << "ClientArea" << QRect(8, 168, 105, 73)   << "Output format"          << kNone << 7     << false;
  QTest::newRow("AssemblyButton")  << "QRadioButton"    << "GroupBox2" << QRect(8, 16, 70, 17)     << "Assembly"               << 0     << 0     << true;
  QTest::newRow("BinaryButton")    << "QRadioButton"    << "GroupBox2" << QRect(8, 34, 70, 17)     << "Binary"                 << 1     << 1     << true;
  QTest::newRow("SepBox")          << "QCheckBox"       << "GroupBox2" << QRect(8, 52, 81, 17)     << "\"_\" Ext.sep."         << 0     << 2     << true;
  QTest::newRow("GroupBox3")       << "QGroupBox"       << "ClientArea" << QRect(288, 168, 97, 73)  << "Mask"                   << kNone << 8     << false;
  QTest::newRow("BitmaskButton")   << "QRadioButton"    << "GroupBox3" << QRect(8, 16, 57, 17)     << "Bitmask"                << 0     << 0     << true;
  QTest::newRow("AlphaButton")     << "QRadioButton"    << "GroupBox3" << QRect(8, 34, 49, 17)     << "Alpha"                  << 1     << 1     << true;
  QTest::newRow("SolidButton")     << "QRadioButton"    << "GroupBox3" << QRect(8, 52, 49, 17)     << "Solid"                  << 0     << 2     << true;
  QTest::newRow("GroupBox4")       << "QGroupBox"       << "ClientArea" << QRect(160, 248, 225, 70) << "Sprite data"            << kNone << 9     << false;
  QTest::newRow("Label1")          << "QLabel"          << "GroupBox4" << QRect(8, 13, 79, 13)     << "Name (Asm only,"        << kNone << kNone << false;
  QTest::newRow("Label2")          << "QLabel"          << "GroupBox4" << QRect(8, 43, 87, 13)     << "Origin (-1 = center)"   << kNone << kNone << false;
  QTest::newRow("Label3")          << "QLabel"          << "GroupBox4" << QRect(158, 43, 5, 13)    << "x"                      << kNone << kNone << false;
  QTest::newRow("Label4")          << "QLabel"          << "GroupBox4" << QRect(8, 24, 86, 13)     << "blank for filename)"    << kNone << kNone << false;
  QTest::newRow("NameEdit")        << "QLineEdit"       << "GroupBox4" << QRect(104, 14, 113, 21)  << ""                       << kNone << 0     << true;
  QTest::newRow("XOEdit")          << "QLineEdit"       << "GroupBox4" << QRect(104, 41, 49, 21)   << "0"                      << kNone << 1     << true;
  QTest::newRow("YOEdit")          << "QLineEdit"       << "GroupBox4" << QRect(168, 41, 49, 21)   << "0"                      << kNone << 2     << true;
  QTest::newRow("GroupBox5")       << "QGroupBox"       << "ClientArea" << QRect(8, 248, 145, 70)   << "Extras"                 << kNone << 10    << false;
  QTest::newRow("RLECheck")        << "QCheckBox"       << "GroupBox5" << QRect(8, 16, 105, 17)    << "RLE compression"        << 1     << 0     << true;
  QTest::newRow("ShadowCheck")     << "QCheckBox"       << "GroupBox5" << QRect(8, 34, 113, 17)    << "Add shadow"             << 0     << 1     << true;
  // clang-format on
}

// Checks one row of the table against the window as it stands right after it is shown, before any
// input.
void TForm1Test::Controls() {
  QFETCH(QString, kind);
  QFETCH(QString, holder);
  QFETCH(QRect, geometry);
  QFETCH(QString, caption);
  QFETCH(int, checked);
  QFETCH(int, tabIndex);
  QFETCH(bool, takesFocus);
  const QString name = QString::fromLatin1(QTest::currentDataTag());

  const auto* control = form_->findChild<QWidget*>(name);
  // A failed check leaves the function, so the pointer is not used below when the control is
  // missing.
  QVERIFY2(control != nullptr, qPrintable("no control named " + name));
  // inherits also accepts classes derived from the kind, so a list box class of the program's own
  // passes as a QListWidget.
  QVERIFY2(control->inherits(qPrintable(kind)),
           qPrintable(name + " is a " + control->metaObject()->className()));
  QCOMPARE(control->parentWidget()->objectName(), holder);
  QCOMPARE(control->geometry(), geometry);
  if (!caption.isNull()) QCOMPARE(CaptionOf(control), caption);
  if (checked != kNone) {
    const auto* button = qobject_cast<const QAbstractButton*>(control);
    QVERIFY(button != nullptr && button->isCheckable());
    // The table holds 0 or 1 instead of a bool to leave room for kNone.
    QCOMPARE(button->isChecked(), checked == 1);
  }
  // This holds for the shadow box too, because the alpha mask is the one chosen at the start.
  QVERIFY(control->isEnabled());
  // Qt sets this attribute when a widget is given a font of its own; without it the font comes
  // from the parent.
  QVERIFY2(!control->testAttribute(Qt::WA_SetFont), "every control uses the window's font");
  // Any policy other than NoFocus counts, whether the focus comes by Tab, by click or by both.
  QCOMPARE(control->focusPolicy() != Qt::NoFocus, takesFocus);
  if (tabIndex != kNone) QCOMPARE(TabIndexInHolder(*form_, control), tabIndex);
}

// The state of a window started without a settings file. A default changed in the form has to be
// changed here, in Controls_data and in the "defaults" row of TabChain_data as well.
void TForm1Test::Window() {
  TForm1& form = *form_;
  QCOMPARE(form.objectName(), QStringLiteral("Form1"));
  const QString version = QStringLiteral("SMSQ/E sprite converter v1.03");
  // The title has to go on after the version; what follows is left open, and the whole title is
  // printed on failure.
  QVERIFY2(form.windowTitle().startsWith(version) && form.windowTitle().size() > version.size(),
           qPrintable(form.windowTitle()));
  // The seed's size is the client area's first and smallest; the window may
  // grow, and holds the menu bar, the path field and the status bar besides.
  QCOMPARE(form.ClientArea.size(), QSize(487, 324));
  QCOMPARE(form.ClientArea.minimumSize(), QSize(487, 324));
  QCOMPARE(form.minimumSize().width(), 487);
  QVERIFY(form.maximumWidth() > 4000 && form.maximumHeight() > 4000);
  // The client area is not the central widget itself but a direct child of it.
  QCOMPARE(form.centralWidget(), form.ClientArea.parentWidget());
  QVERIFY(form.PathEdit.geometry().bottom() < form.ClientArea.geometry().top());
  const Qt::WindowFlags flags = form.windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
  QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));

  // "MS Sans Serif" 8 pt; a stand-in may be smaller so that the captions fit.
  QCOMPARE(form.font().families().value(0), QStringLiteral("MS Sans Serif"));
  QVERIFY2(form.font().pointSizeF() <= 8.0 && form.font().pointSizeF() >= 6.0,
           qPrintable(QString::number(form.font().pointSizeF())));
  // QFontInfo tells which font is really used. Where the named one is installed nothing stands in
  // for it, and the size has to be exactly 8.
  if (QFontInfo(form.font()).family() == QStringLiteral("MS Sans Serif"))
    QCOMPARE(form.font().pointSizeF(), 8.0);
  QVERIFY2(form.CaptionsFit(),
           qPrintable("captions clipped in " + QFontInfo(form.font()).family()));

  QCOMPARE(QApplication::focusWidget(), &form.ConvertButton);
  QCOMPARE(form.Panel1.frameShape(), QFrame::Panel);
  QCOMPARE(form.Panel1.frameShadow(), QFrame::Sunken);
  QCOMPARE(form.Panel1.lineWidth(), 1);
  QVERIFY(form.Img.Blank());

  // Options() is checked besides the controls themselves, so that a control read wrongly into the
  // options shows up even when it looks right on screen.
  const sprconv::TConvertOptions options = form.Options();
  QCOMPARE(options.ColourMode, sprconv::cm32);
  QVERIFY(options.Binary);
  QVERIFY(!options.UnderscoreSeparator);
  QCOMPARE(options.MaskMode, sprconv::mmAlpha);
  QCOMPARE(options.SpriteName, std::string());
  QCOMPARE(options.OriginX, 0);
  QCOMPARE(options.OriginY, 0);
  QVERIFY(options.RLE);
  QVERIFY(!options.Shadow);
}

// Clicks each button of each group in turn and looks at the whole group after each click: the
// three colour modes take three clicks with three checks each.
void TForm1Test::RadioGroups() {
  const QList<QStringList> groups = {{"Mode16Button", "Mode32Button", "Mode64Button"},
                                     {"AssemblyButton", "BinaryButton"},
                                     {"BitmaskButton", "AlphaButton", "SolidButton"}};
  for (const QStringList& group : groups) {
    for (const QString& chosen : group) {
      QTest::mouseClick(Button(chosen), Qt::LeftButton);
      // Covers both halves of the rule: the clicked button is on, and the others of its group are
      // off.
      for (const QString& other : group)
        QVERIFY2(Button(other)->isChecked() == (other == chosen),
                 qPrintable(other + " after a click on " + chosen));
    }
  }
  // The check box beside the output buttons is not part of their group.
  QTest::mouseClick(&form_->SepBox, Qt::LeftButton);
  // Were the box exclusive with its neighbours, this click would turn off the output button that
  // was on. The next check wants exactly one of the two still on.
  QVERIFY(form_->SepBox.isChecked());
  QVERIFY(form_->AssemblyButton.isChecked() != form_->BinaryButton.isChecked());
}

// Each chain starts at the stop after "Convert" and ends with "Convert", one full round. TabChain
// relies on that ending when it goes backwards.
void TForm1Test::TabChain_data() {
  QTest::addColumn<QStringList>("choices");  // buttons clicked first
  QTest::addColumn<QStringList>("chain");    // focus after each Tab from "Convert"

  // In each radio group the button that is on by default stands for the group: Mode32Button,
  // BinaryButton and AlphaButton.
  QTest::newRow("defaults") << QStringList{}
                            << QStringList{"Dirs",         "DriveComboBox1", "FilterComboBox1",
                                           "Files",        "Mode32Button",   "BinaryButton",
                                           "SepBox",       "AlphaButton",    "NameEdit",
                                           "XOEdit",       "YOEdit",         "RLECheck",
                                           "ShadowCheck",  "OptionsButton",  "PathEdit",
                                           "ConvertButton"};
  // Only the button that is on is a tab stop; the disabled shadow box is none.
  QTest::newRow("other choices") << QStringList{"Mode64Button", "AssemblyButton", "BitmaskButton"}
                                 << QStringList{
                                        "Dirs",          "DriveComboBox1", "FilterComboBox1",
                                        "Files",         "Mode64Button",   "AssemblyButton",
                                        "SepBox",        "BitmaskButton",  "NameEdit",
                                        "XOEdit",        "YOEdit",         "RLECheck",
                                        "OptionsButton", "PathEdit",       "ConvertButton"};
}

// Goes round the chain once with Tab and once with Shift+Tab and compares the names of the widgets
// that got the focus.
void TForm1Test::TabChain() {
  QFETCH(QStringList, choices);
  QFETCH(QStringList, chain);
  for (const QString& name : choices) Button(name)->click();
  // Fixes the starting point, so that the expected chain does not depend on where the focus was
  // after the choices.
  form_->ConvertButton.setFocus(Qt::OtherFocusReason);

  QStringList forward;
  for (qsizetype i = 0; i < chain.size(); ++i) {
    // The key goes to whichever widget has the focus now, so each press carries on from where the
    // last one landed; i just counts the presses.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    forward << QApplication::focusWidget()->objectName();
  }
  QCOMPARE(forward, chain);

  // Backwards from "Convert": the chain reversed, ending at "Convert" again.
  QStringList backward;
  // No new setFocus is needed: the forward round ended at "Convert".
  for (qsizetype i = 0; i < chain.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    backward << QApplication::focusWidget()->objectName();
  }
  // For a chain A, B, Convert the steps back are B, A, Convert: rbegin() + 1 leaves out the
  // "Convert" at the end, and the next line adds it again as the last stop. The chain must not be
  // empty.
  QStringList reversed(chain.rbegin() + 1, chain.rend());
  reversed << chain.last();
  QCOMPARE(backward, reversed);
}

void TForm1Test::MaskChange_data() {
  // Steps: "tick" ticks the shadow box; "click:B" clicks button B with the
  // mouse; "focus:W" gives W the keyboard focus; "key:Up" and "key:Down" press
  // an arrow key on the focused button; "quiet:B" turns B on without any
  // event, leaving the rule to be re-applied by a later event.
  QTest::addColumn<QStringList>("steps");
  // Enabled and ticked are separate columns because a greyed shadow box keeps its tick.
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<bool>("ticked");
  QTest::addColumn<int>("maskMode");

  QTest::newRow("Bitmask clicked") << QStringList{"click:BitmaskButton"} << false << false
                                   << static_cast<int>(sprconv::mmBitmask);
  QTest::newRow("Solid clicked") << QStringList{"click:SolidButton"} << false << false
                                 << static_cast<int>(sprconv::mmSolid);
  QTest::newRow("Alpha clicked again") << QStringList{"click:SolidButton", "click:AlphaButton"}
                                       << true << false << static_cast<int>(sprconv::mmAlpha);
  // The box stays ticked while greyed, yet MaskChange expects Options().Shadow to be false, as
  // that needs both.
  QTest::newRow("tick kept, greyed") << QStringList{"tick", "click:BitmaskButton"} << false << true
                                     << static_cast<int>(sprconv::mmBitmask);
  // The tick outlives the time under Solid, so the user does not have to set it again.
  QTest::newRow("tick back with Alpha")
      << QStringList{"tick", "click:SolidButton", "click:AlphaButton"} << true << true
      << static_cast<int>(sprconv::mmAlpha);
  // An arrow key on a radio button moves to its neighbour in the group and turns it on, so the
  // rule has to follow the keyboard as well as the mouse.
  QTest::newRow("arrow up to Bitmask") << QStringList{"focus:AlphaButton", "key:Up"} << false
                                       << false << static_cast<int>(sprconv::mmBitmask);
  QTest::newRow("arrow down to Solid") << QStringList{"tick", "focus:AlphaButton", "key:Down"}
                                       << false << true << static_cast<int>(sprconv::mmSolid);
  // After the quiet step Solid is on but the shadow box is still enabled; the focus arriving at
  // the button is what greys it.
  QTest::newRow("focus gained") << QStringList{"quiet:SolidButton", "focus:SolidButton"} << false
                                << false << static_cast<int>(sprconv::mmSolid);
  // Here the event is Alpha losing the focus to a control outside the group, while Bitmask is
  // already on.
  QTest::newRow("focus lost") << QStringList{"focus:AlphaButton", "quiet:BitmaskButton",
                                             "focus:NameEdit"}
                              << false << false << static_cast<int>(sprconv::mmBitmask);
  // The other direction: the box was greyed by the click on Bitmask and has to be enabled again by
  // the focus alone.
  QTest::newRow("focus gained back to Alpha")
      << QStringList{"click:BitmaskButton", "quiet:AlphaButton", "focus:AlphaButton"} << true
      << false << static_cast<int>(sprconv::mmAlpha);
}

// Plays the steps in order, then compares the shadow box and the options with the row.
void TForm1Test::MaskChange() {
  QFETCH(QStringList, steps);
  QFETCH(bool, enabled);
  QFETCH(bool, ticked);
  QFETCH(int, maskMode);
  TForm1& form = *form_;

  for (const QString& step : steps) {
    // "click:SolidButton" splits into "click" and "SolidButton"; "tick" has no colon, so it is the
    // whole first part and the name is empty.
    const QString what = step.section(QLatin1Char(':'), 0, 0);
    const QString name = step.section(QLatin1Char(':'), 1);
    if (what == QLatin1String("tick")) {
      QTest::mouseClick(&form.ShadowCheck, Qt::LeftButton);
      // A greyed box ignores the click, so a "tick" step belongs where Alpha is in force; this
      // check catches a row that has it elsewhere.
      QVERIFY(form.ShadowCheck.isChecked());
    } else if (what == QLatin1String("click")) {
      QTest::mouseClick(Button(name), Qt::LeftButton);
    } else if (what == QLatin1String("focus")) {
      auto* widget = form.findChild<QWidget*>(name);
      widget->setFocus(Qt::TabFocusReason);
      // The "key" steps go to the focused widget, so a focus that did not arrive would send them
      // elsewhere.
      QCOMPARE(QApplication::focusWidget(), widget);
    } else if (what == QLatin1String("key")) {
      QTest::keyClick(QApplication::focusWidget(), name == "Up" ? Qt::Key_Up : Qt::Key_Down);
    } else if (what == QLatin1String("quiet")) {
      // All three are blocked because turning one on turns another off, and that one would signal
      // the change too. The blockers end with this branch, so later steps are signalled as usual.
      const QSignalBlocker b1(form.BitmaskButton), b2(form.AlphaButton), b3(form.SolidButton);
      Button(name)->setChecked(true);
    } else {
      // Without this a misspelt step would be skipped, and the row might pass without testing
      // anything.
      QFAIL(qPrintable("unknown step " + step));
    }
  }
  QCOMPARE(form.ShadowCheck.isEnabled(), enabled);
  QCOMPARE(form.ShadowCheck.isChecked(), ticked);
  const sprconv::TConvertOptions options = form.Options();
  QCOMPARE(static_cast<int>(options.MaskMode), maskMode);
  // For "tick kept, greyed" this is false && true, so no shadow is asked for although the tick is
  // there.
  QCOMPARE(options.Shadow, enabled && ticked);
}

void TForm1Test::ShadowOnlyWithAlpha_data() {
  QTest::addColumn<QString>("mask");
  QTest::addColumn<QSize>("spriteSize");

  // A 10 x 10 image gains 4 columns and 3 rows with a shadow.
  QTest::newRow("Alpha") << "AlphaButton" << QSize(14, 13);
  QTest::newRow("Bitmask") << "BitmaskButton" << QSize(10, 10);
  QTest::newRow("Solid") << "SolidButton" << QSize(10, 10);
}

// Follows the same rule through to the written file: the tick stays on in each row, and the size
// of the sprite tells whether a shadow was made.
void TForm1Test::ShadowOnlyWithAlpha() {
  QFETCH(QString, mask);
  QFETCH(QSize, spriteSize);
  const sctest::TTempDir dir;
  sctest::WritePatternPng(dir / "ten.png", 10, 10);
  TForm1& form = *form_;
  // The folder is read in the background; ChooseFile waits for that before it looks for the
  // picture's row.
  QVERIFY(form.Dirs.SetDirectory(sctest::ToQString(dir.Path())));
  QVERIFY(sctest::ChooseFile(form, "ten.png"));

  // The tick is set under Alpha, then the mask is chosen.
  QTest::mouseClick(&form.ShadowCheck, Qt::LeftButton);
  // In the "Alpha" row this clicks the button that is already on, which leaves it on.
  QTest::mouseClick(Button(mask), Qt::LeftButton);
  QTest::mouseClick(&form.ConvertButton, Qt::LeftButton);
  // The sprite may be read once the batch has ended, not right after the click.
  QVERIFY(sctest::WaitForBatch(form));
  // Shows that a size of 10 x 10 comes from the mask rule and not from a lost tick.
  QVERIFY(form.ShadowCheck.isChecked());
  // The file name follows from the defaults: a blank sprite name takes the picture's name, and
  // with SepBox off the separator is a dot.
  QCOMPARE(SpriteSize(dir / "ten.spr"), spriteSize);
}

// Acceptable text may stand as it is, Intermediate text may still become valid with more typing,
// and Invalid text can no longer do so.
void TForm1Test::Validators_data() {
  QTest::addColumn<QString>("edit");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("state");

  const int ok = QValidator::Acceptable;
  const int partial = QValidator::Intermediate;
  const int bad = QValidator::Invalid;
  // Blank is the centre; -1 too; decimal, $ and 0x hex as png2spr reads them.
  for (const char* edit : {"XOEdit", "YOEdit"}) {
    // The edit's name goes into the row's name as well, so that the rows for X and Y can be told
    // apart.
    const QString e = QString::fromLatin1(edit);
    QTest::addRow("%s blank", edit) << e << "" << ok;
    QTest::addRow("%s 0", edit) << e << "0" << ok;
    QTest::addRow("%s -1", edit) << e << "-1" << ok;
    // Hex digits may fill all 32 bits, although the same value in decimal would be beyond the
    // limit tested below.
    QTest::addRow("%s $FFFFFFFF", edit) << e << "$FFFFFFFF" << ok;
    QTest::addRow("%s 0x1F", edit) << e << "0x1F" << ok;
    QTest::addRow("%s -$10", edit) << e << "-$10" << ok;
    // A sign or a prefix without digits is no number yet, but has to be let through or "-1" and
    // "$10" could not be typed.
    QTest::addRow("%s -", edit) << e << "-" << partial;
    QTest::addRow("%s $", edit) << e << "$" << partial;
    QTest::addRow("%s 0x", edit) << e << "0x" << partial;
    // The second character is the letter O, not a zero.
    QTest::addRow("%s 1O", edit) << e << "1O" << bad;
    QTest::addRow("%s abc", edit) << e << "abc" << bad;
    QTest::addRow("%s 12 blank", edit) << e << "12 " << bad;
    QTest::addRow("%s 1.5", edit) << e << "1.5" << bad;
    // One more than 2147483647, the largest signed 32 bit number.
    QTest::addRow("%s 2147483648", edit) << e << "2147483648" << bad;
  }
  // Blank is the file's name; else ASCII letters, digits and _.
  QTest::newRow("name blank") << "NameEdit"
                              << "" << ok;
  QTest::newRow("name Sprite_01") << "NameEdit"
                                  << "Sprite_01" << ok;
  QTest::newRow("name b\u00fcll") << "NameEdit"
                                  << "b\u00fcll" << bad;
  QTest::newRow("name a.b") << "NameEdit"
                            << "a.b" << bad;
  QTest::newRow("name my sprite") << "NameEdit"
                                  << "my sprite" << bad;
}

void TForm1Test::Validators() {
  QFETCH(QString, edit);
  QFETCH(QString, text);
  QFETCH(int, state);
  const auto* control = form_->findChild<QLineEdit*>(edit);
  QVERIFY(control != nullptr);
  QVERIFY(control->validator() != nullptr);
  // validate takes the text and the cursor position by reference and may change both, so they have
  // to be variables. The cursor is put at the end, as after typing.
  int pos = static_cast<int>(text.size());
  QCOMPARE(static_cast<int>(control->validator()->validate(text, pos)), state);
}

// What is typed into the edits: only what makes, or may still make, a valid
// origin or name stays.
void TForm1Test::EditsTakeOnlyWhatIsValid() {
  // Validators asks the validators directly; this test types into the edits, where a key that
  // would make the text Invalid is dropped and the text before it stays.
  TForm1& form = *form_;
  // The edit starts with "0", which would otherwise stand before the typed keys.
  form.XOEdit.clear();
  QTest::keyClicks(&form.XOEdit, "1O");
  QCOMPARE(form.XOEdit.text(), QStringLiteral("1"));
  form.XOEdit.clear();
  // "-", "-$", "-$1" and "-$1f" each pass on the way; the z is refused.
  QTest::keyClicks(&form.XOEdit, "-$1fz");
  QCOMPARE(form.XOEdit.text(), QStringLiteral("-$1f"));
  QVERIFY(form.XOEdit.hasAcceptableInput());

  form.YOEdit.clear();
  QTest::keyClicks(&form.YOEdit, "0x");
  QCOMPARE(form.YOEdit.text(), QStringLiteral("0x"));
  // Partial text stays in the edit but does not count as finished input.
  QVERIFY(!form.YOEdit.hasAcceptableInput());
  // g is no hex digit and is dropped, while the 7 completes the number.
  QTest::keyClicks(&form.YOEdit, "g7");
  QCOMPARE(form.YOEdit.text(), QStringLiteral("0x7"));
  QVERIFY(form.YOEdit.hasAcceptableInput());
  // -$1f is -(1 * 16 + 15) = -31, and 0x7 is 7.
  QCOMPARE(form.Options().OriginX, -31);
  QCOMPARE(form.Options().OriginY, 7);
  // Blank is the centre, of its own coordinate.
  form.XOEdit.clear();
  QVERIFY(form.XOEdit.hasAcceptableInput());
  QCOMPARE(form.Options().OriginX, sprconv::kCentreOrigin);
  // Y keeps its 7, so a blank X does not centre both.
  QCOMPARE(form.Options().OriginY, 7);

  form.NameEdit.clear();
  QTest::keyClicks(&form.NameEdit, "b");
  // A key beyond ASCII, as a keyboard layout gives it.
  QKeyEvent umlaut(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\u00fc"));
  QApplication::sendEvent(&form.NameEdit, &umlaut);
  // Of these keys the blank, the minus, the dot and the dollar sign are dropped, which leaves
  // "ll9X" after the "b".
  QTest::keyClicks(&form.NameEdit, " ll-9.X$");
  QCOMPARE(form.NameEdit.text(), QStringLiteral("bll9X"));
  // An insertion is taken or refused as a whole: the underscore would be valid alone, but goes
  // with the umlaut.
  form.NameEdit.insert(QStringLiteral("\u00e4_"));  // a paste
  QCOMPARE(form.NameEdit.text(), QStringLiteral("bll9X"));
  QCOMPARE(form.SettingsFault(), QString());
}

// Supplies main with a QApplication, which widgets need. The moc file has to be included after the
// class, because Q_OBJECT is used in a source file here and not in a header.
QTEST_MAIN(TForm1Test)
#include "form_test.moc"

/*
 * Assembles the converter's main window from its controls and ties them to the options, the
 * preview and the batch. Settings is the state they share: a control writes its option there,
 * Settings answers with Changed, and ShowOptions puts the stored texts back on the controls while
 * showingOptions_ stops them from writing again. A folder runs from the drive list to the folder
 * list to the file list, whose current file goes to Preview and whose selected entries go to
 * Batch. The constructor's order matters, since the options must be loaded and the controls placed
 * before the two are bound.
 */
#include "main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QListWidgetItem>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "conversion/input_images.h"
#include "folder_reader.h"
#include "option_settings.h"
#include "output/assembly_sprite.h"
#include "text/numbers.h"
#include "text/utf8_text.h"
#include "window_files.h"

namespace sprconv {
namespace {

// A main control's option and the radio button of each of its texts.
struct TChoice {
  QAbstractButton* Button;
  // The handlers made in BindOptions keep this pointer and no copy of the text, so it must outlive
  // the window; string literals do.
  const char* Text;
};

QString QStringOf(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

// Gives description and patterns in turn, all separated by "|". A format named X with the endings
// ".a" and ".b" yields "X images (*.a *.b)|*.a;*.b": spaces between the patterns for the reader,
// semicolons for the filter. An ending must bring its own dot, as only the star is put before it.
QString FileFilter() {
  QStringList all, kinds;
  // Every format the library reads, from its table.
  for (const TInputFormat* format : ReadFormats()) {
    QStringList patterns;
    // A string_view need not end in a zero byte, so its size is passed along.
    for (const std::string_view ending : format->Endings)
      patterns << QStringLiteral("*") +
                      QString::fromUtf8(ending.data(), static_cast<qsizetype>(ending.size()));
    all << patterns;
    const QString name =
        QString::fromUtf8(format->Name.data(), static_cast<qsizetype>(format->Name.size()));
    // The three texts go into one arg call, which replaces the places in a single pass; a percent
    // sign in a format's name is therefore not taken for a place.
    kinds << QStringLiteral("%1 images (%2)|%3")
                 .arg(name, patterns.join(QLatin1Char(' ')), patterns.join(QLatin1Char(';')));
  }
  return QStringLiteral("Images (%1)|%2|")
             .arg(all.join(QLatin1Char(' ')), all.join(QLatin1Char(';'))) +
         kinds.join(QLatin1Char('|')) + QStringLiteral("|All Files (*.*)|*.*");
}

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  // QWidget::setStyle takes no ownership, so the window has to keep the style its group boxes use.
  groupBoxStyle_ = std::make_unique<TGroupBoxStyle>();
  // The settings come first: every control starts as they say.
  Settings.Load();
  // Whatever state the buttons are created with does not reach Settings, because BindOptions
  // connects them later. Connected earlier, they could overwrite what Load has just read.
  CreateControls();
  FormCreate(this);
  BindOptions();
  ConnectEvents();
  RestoreWindow();
  // SaveFailed reports by signal from ConnectEvents on; what Settings noted before that is fetched
  // here.
  for (const QString& note : Settings.Notes()) NoteBar.AddNote(note);
  ConvertButton.setFocus();
}

// Qt cuts connections to the window in the base class's destructor, which runs after the members
// of TForm1 are gone. A handler called in between would use destroyed controls, hence the work by
// hand here.
TForm1::~TForm1() {
  // The controls go before the window itself; on the way no event of theirs
  // may reach a handler, nor may the linked controls call each other.
  for (QRadioButton* button : findChildren<QRadioButton*>()) button->removeEventFilter(this);
  ClientArea.removeEventFilter(this);
  // findChildren searches the whole tree, so the buttons inside the group boxes are covered too.
  // Handlers written as lambdas go as well, since they were connected with the window as their
  // context.
  for (QObject* control : findChildren<QObject*>()) disconnect(control, nullptr, this, nullptr);
  disconnect(&Settings, nullptr, this, nullptr);
  DriveComboBox1.SetDirList(nullptr);
  FilterComboBox1.SetFileList(nullptr);
  Dirs.SetFileList(nullptr);
}

// Positions count from each control's parent: Mode16Button at (8, 16) lies inside GroupBox1, not
// in the window. They are the places at the smallest size; LayOutClient runs when the client area
// is resized.
void TForm1::CreateControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(kWindowTitle));
  // CustomizeWindowHint switches off the default title bar hints, so each wanted one has to be
  // named.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setAcceptDrops(true);
  // The window becomes the parent of central_, yet does not delete it: as a member it is destroyed
  // before the base class and takes itself off the list of children.
  setCentralWidget(&central_);
  central_.setObjectName(QStringLiteral("Central"));
  auto* column = new QVBoxLayout(&central_);  // the central widget owns it
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  PathBar.setObjectName(QStringLiteral("PathBar"));
  auto* path = new QHBoxLayout(&PathBar);  // the bar owns it
  path->setContentsMargins(8, 6, 6, 0);
  PathLabel.setObjectName(QStringLiteral("PathLabel"));
  // The ampersand makes Alt+R a shortcut, which moves the focus to the label's buddy, PathEdit.
  PathLabel.setText(QStringLiteral("Folde&r:"));
  PathLabel.setBuddy(&PathEdit);
  PathEdit.setAcceptDrops(false);  // a drop goes to the window
  path->addWidget(&PathLabel);
  path->addWidget(&PathEdit, 1);
  column->addWidget(&PathBar);
  column->addWidget(&NoteBar);
  // The stretch of 1 gives spare height to the client area, while the path bar and the notes have
  // none.
  column->addWidget(&ClientArea, 1);
  ClientArea.setObjectName(QStringLiteral("ClientArea"));
  ClientArea.setMinimumSize(kSmallestWidth, kSmallestHeight);

  PlaceButton(ConvertButton, "ConvertButton", 392, 293, 91, 25, "Convert");
  Place(Dirs, "Dirs", 8, 8, 145, 97);
  Place(DriveComboBox1, "DriveComboBox1", 8, 114, 145, 19);
  Place(FilterComboBox1, "FilterComboBox1", 8, 140, 145, 21);
  Place(Files, "Files", 160, 8, 145, 153);
  Place(Panel1, "Panel1", 312, 8, 169, 153);
  Panel1.setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1.setLineWidth(1);
  // One pixel is left free on each side for the panel's frame: 1 + 167 + 1 = 169 across and 1 +
  // 151 + 1 = 153 down.
  Place(Img, "Img", 1, 1, 167, 151);

  PlaceGroup(GroupBox1, "GroupBox1", 120, 168, 161, 73, "Colour mode");
  PlaceButton(Mode16Button, "Mode16Button", 8, 16, 129, 17, "Mode 16 (8 bit Aurora)");
  PlaceButton(Mode32Button, "Mode32Button", 8, 34, 129, 17, "Mode 32 (16 bit Darvo)", true);
  PlaceButton(Mode64Button, "Mode64Button", 8, 52, 129, 17, "Mode 64 (32 bit RGB)");

  PlaceGroup(GroupBox2, "GroupBox2", 8, 168, 105, 73, "Output format");
  PlaceButton(AssemblyButton, "AssemblyButton", 8, 16, 70, 17, "Assembly");
  PlaceButton(BinaryButton, "BinaryButton", 8, 34, 70, 17, "Binary", true);
  PlaceButton(SepBox, "SepBox", 8, 52, 81, 17, "\"_\" Ext.sep.");

  PlaceGroup(GroupBox3, "GroupBox3", 288, 168, 97, 73, "Mask");
  PlaceButton(BitmaskButton, "BitmaskButton", 8, 16, 57, 17, "Bitmask");
  PlaceButton(AlphaButton, "AlphaButton", 8, 34, 49, 17, "Alpha", true);
  PlaceButton(SolidButton, "SolidButton", 8, 52, 49, 17, "Solid");

  PlaceGroup(GroupBox4, "GroupBox4", 160, 248, 225, 70, "Sprite data");
  PlaceLabel(Label1, "Label1", 8, 13, 79, 13, "Name (Asm only,");
  PlaceLabel(Label2, "Label2", 8, 43, 87, 13, "Origin (-1 = center)");
  PlaceLabel(Label3, "Label3", 158, 43, 5, 13, "x");
  // Carries on the sentence of Label1, which spans y 13 to 26, while this label starts at 24. The
  // two overlap by 2 pixels, so an opaque background here would cut the feet of the letters above.
  PlaceLabel(Label4, "Label4", 8, 24, 86, 13, "blank for filename)");
  Label4.setAutoFillBackground(false);  // the line above shows through
  PlaceEdit(NameEdit, "NameEdit", 104, 14, 113, 21, "");
  PlaceEdit(XOEdit, "XOEdit", 104, 41, 49, 21, "0");
  PlaceEdit(YOEdit, "YOEdit", 168, 41, 49, 21, "0");
  // The validators restrict typing, but setText passes them by and half-typed input is let
  // through. SettingsFault therefore asks again about the origins before a conversion.
  NameEdit.setValidator(&labelValidator_);
  XOEdit.setValidator(&originValidator_);
  YOEdit.setValidator(&originValidator_);

  PlaceGroup(GroupBox5, "GroupBox5", 8, 248, 145, 70, "Extras");
  PlaceButton(RLECheck, "RLECheck", 8, 16, 105, 17, "RLE compression", true);
  PlaceButton(ShadowCheck, "ShadowCheck", 8, 34, 113, 17, "Add shadow", false);
  PlaceButton(OptionsButton, "OptionsButton", 392, 262, 91, 25, "&Options\u2026");
  // The handles fill the gaps between the lists exactly: Dirs ends at 8 + 145 = 153 and Files
  // begins at 160, Files ends at 160 + 145 = 305 and Panel1 begins at 312. Both gaps are 7 wide.
  Place(FolderSplit, "FolderSplit", 153, 8, 7, 153);
  Place(FileSplit, "FileSplit", 305, 8, 7, 153);
  FolderSplit.setToolTip(QStringLiteral("Drag to share the width between the lists"));
  FileSplit.setToolTip(QStringLiteral("Drag to share the width between the list and the preview"));

  for (QGroupBox* group : {&GroupBox1, &GroupBox2, &GroupBox3, &GroupBox4, &GroupBox5})
    group->setStyle(groupBoxStyle_.get());
  ChooseFont(*this, ClientArea);

  // The file-system controls: the drive selector moves the folder list, which
  // tells the file list its folder; the filter selector gives it its pattern.
  Dirs.SetFileList(&Files);
  DriveComboBox1.SetDirList(&Dirs);
  FilterComboBox1.SetFilter(FileFilter());
  FilterComboBox1.SetFileList(&Files);
  // This and the folder in PathEdit are set by hand, because the signals that later keep them up
  // to date are not connected yet.
  Files.SetShowFolders(Settings.Flag("recursive"));
  PathEdit.ShowFolder(Dirs.Directory());

  // Tab order; within a group of radio buttons only the one that is on is
  // a tab stop. The panel, the group boxes and the labels take no focus.
  // What is added around the seed's controls comes after them.
  const std::initializer_list<QWidget*> order = {&ConvertButton,  &Dirs,
                                                 &DriveComboBox1, &FilterComboBox1,
                                                 &Files,          &Mode16Button,
                                                 &Mode32Button,   &Mode64Button,
                                                 &AssemblyButton, &BinaryButton,
                                                 &SepBox,         &BitmaskButton,
                                                 &AlphaButton,    &SolidButton,
                                                 &NameEdit,       &XOEdit,
                                                 &YOEdit,         &RLECheck,
                                                 &ShadowCheck,    &OptionsButton,
                                                 &PathEdit,       &NoteBar.DismissButton};
  QWidget* previous = nullptr;
  // setTabOrder takes a pair, so the list is chained link by link; the first control has no
  // predecessor and makes no call.
  for (QWidget* control : order) {
    if (previous != nullptr) setTabOrder(previous, control);
    previous = control;
  }
  // Installed once the controls are placed, so that LayOutClient does not meet a half-built client
  // area.
  ClientArea.installEventFilter(this);
  // The window's first size gives the client area the seed's.
  resize(minimumSizeHint());
}

void TForm1::FormCreate(QObject* /*sender*/) {
  CreateMenus();
  // The status bar: the file, the view, what will be written.
  for (QLabel* label : {&FileStatus, &ViewStatus, &SpriteStatus}) {
    // Left to itself, QLabel guesses the format, and a file name that looks like markup would be
    // drawn as rich text.
    label->setTextFormat(Qt::PlainText);
    // A long text is cut, it does not widen the window.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(0);
  }
  FileStatus.setObjectName(QStringLiteral("FileStatus"));
  ViewStatus.setObjectName(QStringLiteral("ViewStatus"));
  SpriteStatus.setObjectName(QStringLiteral("SpriteStatus"));
  // With the labels' own widths ignored, the stretch factors share the room 5:3:4, so 1200 free
  // pixels become 500, 300 and 400.
  statusBar()->addWidget(&FileStatus, 5);
  statusBar()->addWidget(&ViewStatus, 3);
  statusBar()->addWidget(&SpriteStatus, 4);
  statusBar()->setSizeGripEnabled(true);

  // The option groups' context menu opens the options dialog.
  for (QGroupBox* group : {&GroupBox1, &GroupBox2, &GroupBox3, &GroupBox4, &GroupBox5}) {
    // The groups share one action with OpenOptions behind it, so disabling OptionsItem during a
    // batch disables it in their context menus too.
    group->addAction(&OptionsItem);
    group->setContextMenuPolicy(Qt::ActionsContextMenu);
  }
  // StatusChanged is not connected yet, so the labels get their first texts here.
  ShowStatus();
}

void TForm1::ConnectEvents() {
  connect(&ConvertButton, &QPushButton::clicked, this,
          [this] { ConvertButtonClick(&ConvertButton); });
  connect(&ConvertItem, &QAction::triggered, this, [this] { ConvertButtonClick(&ConvertItem); });
  connect(&Files, &TFileListBox::DirectoryRead, this, [this] { FilesDirectoryRead(&Files); });
  // The list empties at once when its folder is read again; so does the
  // preview, which shows none of its files any more.
  connect(&Files, &TFileListBox::ReadStarted, this, [this] { FilesDirectoryRead(&Files); });
  connect(&Files, &TFileListBox::Change, this, [this] { FilesChange(&Files); });
  connect(&Files, &TFileListBox::Click, this, [this] { FilesChange(&Files); });
  // A folder of the file list is opened as in a file manager.
  connect(&Files, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    // Activating a file does nothing here. A folder is opened through Dirs, which in turn tells
    // the file list, so the two lists stay in step.
    if (Files.IsFolder(Files.row(item)))
      Dirs.SetDirectory(JoinPath(Files.Directory(), item->text()));
  });
  for (QRadioButton* button : {&BitmaskButton, &AlphaButton, &SolidButton}) {
    // A click that moves the mark from Alpha to Bitmask runs MaskChange several times: the old
    // button toggles, the new one toggles, then it reports the click. As MaskChange reads the
    // buttons and ignores its sender, each run gives the same answer.
    connect(button, &QRadioButton::clicked, this, [this, button] { MaskChange(button); });
    connect(button, &QRadioButton::toggled, this, [this, button] { MaskChange(button); });
  }
  connect(&OptionsButton, &QPushButton::clicked, this, &TForm1::OpenOptions);
  connect(&OptionsItem, &QAction::triggered, this, &TForm1::OpenOptions);
  connect(&Dirs, &TDirectoryListBox::DirectoryChanged, this, [this](const QString& folder) {
    Settings.SetValue(QLatin1String(kFolderKey), folder);
    PathEdit.ShowFolder(folder);
  });
  connect(&PathEdit, &TPathEdit::FolderEntered, this, &TForm1::GoToFolder);
  connect(&GoToPathItem, &QAction::triggered, this, [this] {
    PathEdit.setFocus(Qt::ShortcutFocusReason);
    PathEdit.selectAll();
  });
  connect(&OpenFolderItem, &QAction::triggered, this, [this] {
    // A window of its own, not a loop of its own: the window answers meanwhile.
    auto* folders = new QFileDialog(this, QStringLiteral("Open Folder"), Dirs.Directory());
    folders->setObjectName(QStringLiteral("OpenFolderDialog"));
    folders->setFileMode(QFileDialog::Directory);
    folders->setOption(QFileDialog::ShowDirsOnly);
    // The dialog is made anew each time and open() returns at once, so it must delete itself when
    // it closes.
    folders->setAttribute(Qt::WA_DeleteOnClose);
    // fileSelected comes when a folder is accepted; after a cancel the current folder stays.
    connect(folders, &QFileDialog::fileSelected, this, &TForm1::GoToFolder);
    folders->open();
  });
  connect(&OpenOutputItem, &QAction::triggered, this, [this] {
    // An empty text means there is no written folder to show, and the output folder that belongs
    // to the current directory is opened instead.
    const QString written = Batch.WrittenFolder();
    OpenFolder(written.isEmpty() ? Batch.OutputFolder(Dirs.Directory()) : written);
  });
  // The circle through Changed ends by itself: it sets the item to the state it already has, and
  // then Qt emits no toggled.
  connect(&AskReplaceItem, &QAction::toggled, this, [this](bool on) {
    Settings.SetValue(QLatin1String(kAskReplaceKey),
                      on ? QStringLiteral("true") : QStringLiteral("false"));
  });
  connect(&QuitItem, &QAction::triggered, this, &QWidget::close);
  connect(&ManualItem, &QAction::triggered, this, &TForm1::ShowManual);
  connect(&AboutItem, &QAction::triggered, this, &TForm1::ShowAbout);
  connect(&AboutQtItem, &QAction::triggered, qApp, &QApplication::aboutQt);
  // One action ends both playing and picking. Unchecking PlayItem when it is not checked emits
  // nothing.
  connect(&StopItem, &QAction::triggered, this, [this] {
    if (Preview.Playing() || PlayItem.isChecked()) PlayItem.setChecked(false);
    Img.CancelPicking();
  });
  connect(&Preview, &TPreviewPane::StatusChanged, this, &TForm1::ShowStatus);
  // An empty colour means that picking was given up. The dialog must come back in that case too,
  // as StartPicking hid it. With a dialog open the colour goes into its field and reaches Settings
  // when the dialog is accepted; without one it is set directly.
  connect(&Preview, &TPreviewPane::KeyPicked, this, [this](const QString& colour) {
    if (optionsDialog_ != nullptr) {
      if (!colour.isEmpty()) optionsDialog_->SetText(QStringLiteral("transparent"), colour);
      optionsDialog_->show();
      optionsDialog_->raise();
      optionsDialog_->activateWindow();
    } else if (!colour.isEmpty()) {
      Settings.Set("transparent", colour.toStdString());
    }
    statusBar()->clearMessage();  // what picking asked for
    ShowStatus();
  });
  connect(&Preview.PickKeyItem, &QAction::triggered, this, [this] { ShowStatus(); });
  connect(&Batch, &TBatchControl::BusyChanged, this,
          [this](bool busy) { SetBatchControls(!busy); });
  connect(&Batch, &TBatchControl::Started, this, &TForm1::BatchStarted);
  connect(&Settings, &TWindowOptions::SaveFailed, this,
          [this](const QString& message) { NoteBar.AddNote(message); });
  for (TSplitHandle* handle : {&FolderSplit, &FileSplit}) {
    // MoveSplit follows each movement, while saving waits for the release, so a drag does not save
    // at every step.
    connect(handle, &TSplitHandle::Moved, this, [this, handle](int dx) { MoveSplit(handle, dx); });
    connect(handle, &TSplitHandle::Released, this, &TForm1::SaveSplit);
  }
  // Focus gained and lost: MaskChange, and the tab stops of every radio group,
  // which Qt otherwise hands to the button that last had the focus.
  for (QGroupBox* group : {&GroupBox1, &GroupBox2, &GroupBox3}) {
    SetRadioTabStops(*group);
    for (QRadioButton* button : group->findChildren<QRadioButton*>()) {
      connect(button, &QRadioButton::toggled, this, [group] { SetRadioTabStops(*group); });
      button->installEventFilter(this);
    }
  }
}

// The path of a change: Mode16Button toggles on, Settings.Set stores "16" for "mode", Changed
// names the option, and ShowOptions shows it with showingOptions_ set, so nothing is written a
// second time.
void TForm1::BindOptions() {
  // Each main control shows one of png2spr's options and sets it.
  const auto choice = [this](const char* name, std::initializer_list<TChoice> choices) {
    // The list of choices ends with the call, so each handler copies the text's pointer and does
    // not refer to the list.
    for (const TChoice& c : choices)
      connect(c.Button, &QAbstractButton::toggled, this, [this, name, text = c.Text](bool on) {
        // Going from Mode 32 to Mode 64 toggles two buttons; the one switched off is ignored, and
        // the one switched on writes "64".
        if (on && !showingOptions_) Settings.Set(name, text);
      });
  };
  choice("mode", {{&Mode16Button, "16"}, {&Mode32Button, "32"}, {&Mode64Button, "64"}});
  choice("mask", {{&BitmaskButton, "bitmask"}, {&AlphaButton, "alpha"}, {&SolidButton, "solid"}});
  choice("format", {{&AssemblyButton, "asm"}, {&BinaryButton, "spr"}});
  // With inverted set, the box says the opposite of its option. RLECheck on gives true != true, so
  // "no-rle" becomes "false"; off gives false != true, so it becomes "true". ShowOptions turns it
  // round again with a negation.
  const auto flag = [this](const char* name, QAbstractButton& box, bool inverted) {
    connect(&box, &QAbstractButton::toggled, this, [this, name, inverted](bool on) {
      if (!showingOptions_) Settings.Set(name, on != inverted ? "true" : "false");
    });
  };
  flag("underscore", SepBox, false);
  flag("no-rle", RLECheck, true);
  flag("shadow", ShadowCheck, false);
  // textChanged also fires for setText, unlike textEdited, so the showingOptions_ test is needed
  // here as well.
  for (const auto& [name, edit] : {std::pair{"name", &NameEdit}, std::pair{"origin-x", &XOEdit},
                                   std::pair{"origin-y", &YOEdit}})
    connect(edit, &QLineEdit::textChanged, this, [this, name = name](const QString& text) {
      if (!showingOptions_) Settings.Set(name, text.toStdString());
    });
  // And shows what the options say, whoever set them.
  connect(&Settings, &TWindowOptions::Changed, this, [this](const QString& name) {
    const std::string option = name.toStdString();
    // An option without a main control, set from the dialog for instance, needs no redrawing of
    // the controls.
    if (InMainControls(option)) ShowOptions();
    if (option == "recursive") Files.SetShowFolders(Settings.Flag("recursive"));
    if (name == QLatin1String(kAskReplaceKey))
      AskReplaceItem.setChecked(Settings.WindowFlag(QLatin1String(kAskReplaceKey), true));
  });
  ShowOptions();
  // Must follow ShowOptions: it writes the mask the buttons show into Settings, and before they
  // show the loaded one it would replace it.
  MaskChange(this);
}

// A text that fits no button falls to the last choice: Mode 32, Alpha or Binary. The flag is
// lowered after the last control is set, as Qt calls the handlers during setChecked and setText.
void TForm1::ShowOptions() {
  showingOptions_ = true;
  const std::string mode = Settings.Text("mode");
  (mode == "16" ? Mode16Button : mode == "64" ? Mode64Button : Mode32Button).setChecked(true);
  const std::string mask = Settings.Text("mask");
  (mask == "bitmask" ? BitmaskButton
   : mask == "solid" ? SolidButton
                     : AlphaButton)
      .setChecked(true);
  (Settings.Text("format") == "asm" ? AssemblyButton : BinaryButton).setChecked(true);
  SepBox.setChecked(Settings.Flag("underscore"));
  RLECheck.setChecked(!Settings.Flag("no-rle"));
  ShadowCheck.setChecked(Settings.Flag("shadow"));
  for (const auto& [name, edit] : {std::pair{"name", &NameEdit}, std::pair{"origin-x", &XOEdit},
                                   std::pair{"origin-y", &YOEdit}}) {
    const QString text = QStringOf(Settings.Text(name));
    // Typing a letter leads back here through Changed. Setting the same text again would throw the
    // cursor to the end of the field at each keystroke.
    if (edit->text() != text) edit->setText(text);
  }
  showingOptions_ = false;
}

bool TForm1::IsMaskButton(const QObject* object) const {
  return object == &BitmaskButton || object == &AlphaButton || object == &SolidButton;
}

// The filter watches without taking: its own code swallows no event, and the result is the base
// class's.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &ClientArea) {
    if (event->type() == QEvent::Resize) LayOutClient();
    return QMainWindow::eventFilter(watched, event);
  }
  const bool focusIn = event->type() == QEvent::FocusIn;
  const bool focusOut = event->type() == QEvent::FocusOut;
  if ((focusIn || focusOut) && IsMaskButton(watched)) MaskChange(watched);
  // Leaving a radio button restores the group's tab stop to the one that is on.
  if (focusOut) {
    if (const auto* button = qobject_cast<const QRadioButton*>(watched))
      SetRadioTabStops(*button->parentWidget());
  }
  return QMainWindow::eventFilter(watched, event);
}

// A sender that is no file list, or null, falls back to Files.
void TForm1::FilesChange(QObject* sender) {
  const auto* list = qobject_cast<const TFileListBox*>(sender);
  if (list == nullptr) list = &Files;
  Preview.Show(list->FileName());
}

// Runs when reading starts and again when it is done. The preview is cleared if the list has no
// current file; otherwise it stays.
void TForm1::FilesDirectoryRead(QObject* sender) {
  const auto* list = qobject_cast<const TFileListBox*>(sender);
  if (list == nullptr) list = &Files;
  if (list->FileName().isEmpty()) Preview.Clear();
}

// Takes the selected rows as bare names, sorted into folders and files; Folder is the directory
// they belong to. A row for a.png in /x gives Folder "/x" and "a.png" in Files.
void TForm1::ConvertButtonClick(QObject* /*sender*/) {
  TBatchSelection selection;
  selection.Folder = Dirs.Directory();
  const int count = Files.count();
  for (int i = 0; i < count; ++i) {
    const QListWidgetItem* entry = Files.item(i);
    if (!entry->isSelected()) continue;
    (Files.IsFolder(i) ? selection.Folders : selection.Files) << entry->text();
  }
  // Called even with nothing selected or with a fault, which is handed over as text; an empty text
  // means there is none.
  Batch.Convert(selection, SettingsFault());
}

void TForm1::SetBatchControls(bool enabled) {
  // What chooses the files or the options of a batch stays as it was while
  // the batch runs; the preview and its menu stay usable.
  for (QWidget* control : std::initializer_list<QWidget*>{
           &ConvertButton, &Dirs, &DriveComboBox1, &FilterComboBox1, &Files, &GroupBox1, &GroupBox2,
           &GroupBox3, &GroupBox4, &GroupBox5, &OptionsButton, &PathEdit})
    control->setEnabled(enabled);
  // The actions are disabled separately, since a menu entry or its shortcut would work on while
  // the matching button is grey.
  for (QAction* item : {&ConvertItem, &OptionsItem, &OpenFolderItem}) item->setEnabled(enabled);
  // Disabling a control takes the focus from it. When the batch ends, ConvertButton gets it,
  // unless a control in this window holds it by then.
  if (enabled &&
      (QApplication::focusWidget() == nullptr || !isAncestorOf(QApplication::focusWidget())))
    ConvertButton.setFocus();
}

// ShadowCheck is greyed for the other masks but keeps its tick, so the "shadow" option survives a
// switch to Bitmask and back to Alpha. During ShowOptions only this greying is done, because the
// mask comes from Settings then.
void TForm1::MaskChange(QObject* /*sender*/) {
  ShadowCheck.setEnabled(AlphaButton.isChecked());
  // The mask the buttons show is the one that counts, however they came to
  // show it.
  if (!showingOptions_)
    Settings.Set("mask", BitmaskButton.isChecked() ? "bitmask"
                         : AlphaButton.isChecked() ? "alpha"
                                                   : "solid");
}

// Returns the first fault found, in the order name, x, y, or an empty text. It looks at what the
// fields hold now, whether typed or set from the options.
QString TForm1::SettingsFault() const {
  // The name is written into assembler source only; a binary file holds none.
  if (AssemblyButton.isChecked()) {
    if (const std::string fault = LabelNameFault(NameEdit.text().toStdString()); !fault.empty())
      return QString::fromStdString(EscapedText(fault));
  }
  for (const auto& [edit, axis] : {std::pair{&XOEdit, "x"}, std::pair{&YOEdit, "y"}}) {
    if (edit->hasAcceptableInput()) continue;
    // Both texts go into one arg call, so a "%1" typed into the field is shown as it is and not
    // replaced.
    return QStringLiteral(
               "The origin %1 \"%2\" is no number: give a whole number, decimal or "
               "hexadecimal after $ or 0x, or -1 or nothing for the centre.")
        .arg(QLatin1String(axis), QString::fromStdString(EscapedText(edit->text().toStdString())));
  }
  return {};
}

// Keeps to one dialog, and also brings back one that was hidden for picking. This rests on
// optionsDialog_ turning null once the dialog has deleted itself.
void TForm1::OpenOptions() {
  if (optionsDialog_ != nullptr) {
    optionsDialog_->show();
    optionsDialog_->raise();
    optionsDialog_->activateWindow();
    return;
  }
  auto* dialog =
      new TOptionsDialog(Settings.Texts(), this);  // the window owns it; it goes when closed
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Blocks the main window while the dialog is shown; StartPicking hides the dialog, or the
  // preview would get no clicks.
  dialog->setWindowModality(Qt::WindowModal);
  optionsDialog_ = dialog;
  // Settings change on acceptance alone; a cancelled dialog takes its texts with it.
  connect(dialog, &QDialog::accepted, this, [this, dialog] { Settings.SetTexts(dialog->Texts()); });
  connect(dialog, &TOptionsDialog::PickRequested, this, [this] { StartPicking(true); });
  dialog->open();
  dialog->activateWindow();
}

// Hiding is not closing, so the dialog is not deleted and keeps what was entered. KeyPicked shows
// it again.
void TForm1::StartPicking(bool fromDialog) {
  // The dialog steps aside while the colour is picked from the preview.
  if (fromDialog && optionsDialog_ != nullptr) optionsDialog_->hide();
  Preview.StartPicking();
  // The handler of StopItem cancels picking, so it must be enabled even when nothing plays.
  StopItem.setEnabled(true);
  // The hint goes after 15 seconds while picking goes on; KeyPicked removes it sooner.
  statusBar()->showMessage(
      QStringLiteral("Click the key's colour in the preview (Escape gives up)"), 15000);
}

// Reads the three texts from Preview afresh, so it can be called at any time once the labels
// exist.
void TForm1::ShowStatus() {
  FileStatus.setText(Preview.FileStatus());
  ViewStatus.setText(Preview.ViewStatus());
  SpriteStatus.setText(Preview.SpriteStatus());
  // The labels cut long texts, and the tooltip holds the full one.
  for (QLabel* label : {&FileStatus, &ViewStatus, &SpriteStatus}) label->setToolTip(label->text());
  StopItem.setEnabled(Preview.Playing() || PlayItem.isChecked() || Img.Picking());
}

}  // namespace sprconv

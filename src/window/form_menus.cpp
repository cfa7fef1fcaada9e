// The main window's menu bar and its Help: the items of File, View and Help
// with the desktop's shortcuts, the manual and the About box.
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "main_form.h"

namespace sprconv {

// Wires texts, shortcuts and states to items that are members of the window, then hangs them in
// three menus. The menu bar owns the menus, but a menu does not own an item handed to it by
// address, so one item can sit in several places and share its state. Settings is read here, so it
// must be ready before this runs.
void TForm1::CreateMenus() {
  OpenFolderItem.setText(QStringLiteral("&Open Folder\u2026"));
  OpenFolderItem.setShortcut(QKeySequence::Open);
  ConvertItem.setText(QStringLiteral("&Convert"));
  // Qt tells the main Return key from the keypad's Enter, so both are named.
  ConvertItem.setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  OpenOutputItem.setText(QStringLiteral("Open Output &Folder"));
  OpenOutputItem.setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
  AskReplaceItem.setText(QStringLiteral("&Ask Before Replacing Files"));
  AskReplaceItem.setCheckable(true);
  AskReplaceItem.setChecked(Settings.WindowFlag(QLatin1String(kAskReplaceKey), true));
  OptionsItem.setText(QStringLiteral("O&ptions\u2026"));
  OptionsItem.setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Comma)});
  QuitItem.setText(QStringLiteral("&Quit"));
  QuitItem.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  // On macOS the roles decide which items move to the application menu; without them Qt guesses
  // from the item's text.
  QuitItem.setMenuRole(QAction::QuitRole);
  ManualItem.setText(QStringLiteral("&Manual"));
  ManualItem.setShortcut(QKeySequence::HelpContents);
  AboutItem.setText(QStringLiteral("&About %1").arg(QString::fromUtf8(kApplicationTitle)));
  AboutItem.setMenuRole(QAction::AboutRole);
  AboutQtItem.setText(QStringLiteral("About &Qt"));
  AboutQtItem.setMenuRole(QAction::AboutQtRole);
  GoToPathItem.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  StopItem.setShortcut(QKeySequence(Qt::Key_Escape));
  // A disabled action's shortcut does not fire, so while this is off Escape reaches the focused
  // control, such as the preview image that cancels its colour picking with it.
  StopItem.setEnabled(false);
  // These two stand in no menu. A shortcut works only once its action is added to a widget, so the
  // window itself takes them.
  addAction(&GoToPathItem);
  addAction(&StopItem);

  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("FileMenu"));
  file->addAction(&OpenFolderItem);
  file->addAction(&ConvertItem);
  file->addAction(&OpenOutputItem);
  file->addSeparator();
  file->addAction(&OptionsItem);
  file->addAction(&AskReplaceItem);
  file->addSeparator();
  file->addAction(&QuitItem);

  QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
  view->setObjectName(QStringLiteral("ViewMenu"));
  for (QAction* item : {&ShowImageItem, &ShowSpriteItem, &ShowQl4Item, &ShowQl8Item})
    view->addAction(item);
  view->addSeparator();
  view->addAction(&ZoomFitItem);
  // By reference, as the menu keeps the address of each item.
  for (QAction& item : ZoomItems) view->addAction(&item);
  view->addAction(&ZoomInItem);
  view->addAction(&ZoomOutItem);
  view->addSeparator();
  view->addAction(&FrameGridItem);
  view->addAction(&PlayItem);
  // The preview's own action, not a second one: enabling or checking it there shows here too.
  view->addAction(&Preview.PickKeyItem);

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("HelpMenu"));
  help->addAction(&ManualItem);
  help->addSeparator();
  help->addAction(&AboutItem);
  help->addAction(&AboutQtItem);
}

// Each call that falls back to the program's own page opens a new dialog, so several may stand
// open at once.
void TForm1::ShowManual() {
  // The desktop's help viewer shows manual pages (man: URLs); where it has
  // none, the page as the program carries it.
  if (QDesktopServices::openUrl(QUrl(QStringLiteral("man:sprite-converter(1)")))) return;
  // A path beginning with ":/" is read from the resources built into the program. If it cannot be
  // opened, the text is a single line naming the man command.
  QFile page(QStringLiteral(":/manual/sprite-converter.txt"));
  QString text =
      page.open(QIODevice::ReadOnly)
          ? QString::fromUtf8(page.readAll())
          : QStringLiteral("The manual is the page sprite-converter(1): man sprite-converter");
  auto* dialog = new QDialog(this);  // the window owns it; it goes when closed
  dialog->setObjectName(QStringLiteral("ManualDialog"));
  // Without this, each closed dialog would stay in memory as a child of the window until the
  // window goes.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("Manual: sprite-converter(1)"));
  auto* view = new QPlainTextEdit(dialog);  // the dialog owns what it holds
  view->setObjectName(QStringLiteral("ManualText"));
  view->setReadOnly(true);
  view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  view->setPlainText(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
  // Close has the reject role, so the box emits rejected; reject then closes the dialog, which
  // also deletes it.
  connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(view);
  layout->addWidget(buttons);
  dialog->resize(720, 560);
  // Not modal: the call returns at once and the window stays usable beside the manual.
  dialog->show();
}

// The title is a copy of the menu item's text without its mnemonic mark, so the item keeps its
// own. The body is rich text, so values put into it are read as HTML as well. One arg call fills
// all three places together, so a "%1" inside a value is not replaced again. qVersion gives the Qt
// that is running, not the one compiled against.
void TForm1::ShowAbout() {
  QMessageBox::about(
      this, AboutItem.text().remove(QLatin1Char('&')),
      QStringLiteral(
          "<p><b>%1</b> %2</p>"
          "<p>Turns images (PNG, GIF) into sprites for SMSQ/E: binary sprite files and "
          "assembler source, with png2spr and spr2png for the command line.</p>"
          "<p>Built with Qt %3 (LGPL 3), libspng (BSD 2-clause), zlib (zlib licence), giflib "
          "(MIT), nlohmann/json (MIT) and ICU (Unicode licence).</p>"
          "<p>The 256 colours SMSQ/E shows in mode 16 are the figures of SMSQ/E's display "
          "driver, &copy; 1989&ndash;2016 the copyright holders of SMSQ/E, used under its "
          "BSD-style licence.</p>")
          .arg(QString::fromUtf8(kApplicationTitle), QString::fromUtf8(kVersion),
               QString::fromLatin1(qVersion())));
}

}  // namespace sprconv

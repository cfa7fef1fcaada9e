// sprite-converter: the window that turns PNG images into SMSQ/E sprites.
#include <QApplication>
#include <QIcon>
#include <QString>

#include "main_form.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  // The program's name as the desktop shows it (applicationDisplayName falls
  // back to it). Set as the display name itself, Qt would append it to the
  // window's caption, which begins with it already.
  QApplication::setApplicationName(QString::fromUtf8(sprconv::kApplicationTitle));
  // Ties the running window to its desktop entry, and gives it the entry's
  // icon: the installed theme's, or the one built in.
  QGuiApplication::setDesktopFileName(QStringLiteral("sprite-converter"));
  QIcon icon(QStringLiteral(":/icons/256x256/sprite-converter.png"));
  icon.addFile(QStringLiteral(":/icons/48x48/sprite-converter.png"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("sprite-converter"), icon));
  sprconv::TForm1 form1;
  form1.show();
  return QApplication::exec();
}

// The path field above the folder list: the folder shown, editable; Enter
// goes to the folder typed, and folder names are completed as they are
// typed (the folders read off the window's thread).
#pragma once

#include <QCompleter>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QString>

#include <memory>

namespace sprconv {

class TPathEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TPathEdit(QWidget* parent = nullptr);
  ~TPathEdit() override;

  // Shows the folder (the folder list's), as the system writes paths.
  void ShowFolder(const QString& folder);

 signals:
  // Enter was pressed on a path: the folder to go to, as typed (~ for the
  // home folder).
  void FolderEntered(const QString& folder);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void EnterTyped();
  // The folders are read and watched from the first time the field has the
  // focus, not from the window's start.
  void StartCompleting();

  std::unique_ptr<QFileSystemModel> folders_;
  std::unique_ptr<QCompleter> completer_;
  QString shown_;
};

}  // namespace sprconv

// What a batch did, shown when it ends: how many files were converted and
// where the outputs went, every file written, every file that failed or
// warned, and a button that opens the folder written to. It stays open
// beside the window (it is not modal) until closed or the next batch ends.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <QStringList>

namespace sprconv {

// One batch's result, as the panel shows it.
struct TBatchResult {
  // "Converted 3 of 4 files into /art/out." and what more there is to say.
  QString Summary;
  // The files written, as paths from Folder where they lie below it.
  QStringList Written;
  // One line a message: "walk.png: not a PNG file", "warning: ...".
  QStringList Problems;
  // The folder written to, which "Open output folder" opens.
  QString Folder;
  bool Failed = false;
};

class TResultPanel : public QDialog {
  Q_OBJECT

 public:
  explicit TResultPanel(QWidget* parent = nullptr);

  void ShowResult(const TBatchResult& result);
  const TBatchResult& Result() const { return result_; }

  QLabel Icon{this};
  QLabel Summary{this};
  QLabel WrittenLabel{this};
  QListWidget WrittenList{this};
  QLabel ProblemsLabel{this};
  QListWidget ProblemsList{this};
  QDialogButtonBox Buttons{this};
  QPushButton* OpenFolderButton = nullptr;

 private:
  TBatchResult result_;
};

// Opens a folder in the desktop's file manager; false when nothing could
// open it.
bool OpenFolder(const QString& folder);

}  // namespace sprconv

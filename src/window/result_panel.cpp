/*
 * Shows the outcome of a batch conversion in a dialog that is laid out once and refilled by each
 * ShowResult call. ShowResult keeps a copy of the result, from which the folder button takes its
 * path when clicked; opening the dialog is left to the caller.
 */
#include "result_panel.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "window_files.h"

namespace sprconv {

TResultPanel::TResultPanel(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ResultPanel"));
  setWindowTitle(QStringLiteral("Convert: result"));
  Summary.setObjectName(QStringLiteral("Summary"));
  // Plain text keeps characters such as "<" in a result from being read as markup.
  Summary.setTextFormat(Qt::PlainText);
  Summary.setWordWrap(true);
  Summary.setTextInteractionFlags(Qt::TextSelectableByMouse);
  WrittenLabel.setTextFormat(Qt::PlainText);
  WrittenList.setObjectName(QStringLiteral("WrittenList"));
  ProblemsLabel.setTextFormat(Qt::PlainText);
  ProblemsLabel.setText(QStringLiteral("&Failed or warned:"));
  ProblemsLabel.setBuddy(&ProblemsList);
  ProblemsList.setObjectName(QStringLiteral("ProblemsList"));
  for (QListWidget* list : {&WrittenList, &ProblemsList}) {
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setUniformItemSizes(true);
  }
  // Buttons creates and owns this button. Its ActionRole neither accepts nor rejects, so the
  // dialog stays open after a click.
  OpenFolderButton =
      Buttons.addButton(QStringLiteral("&Open output folder"), QDialogButtonBox::ActionRole);
  OpenFolderButton->setObjectName(QStringLiteral("OpenFolderButton"));
  Buttons.addButton(QDialogButtonBox::Close);
  // The Close button has the reject role, so it arrives here as rejected.
  connect(&Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(OpenFolderButton, &QPushButton::clicked, this, [this] { OpenFolder(result_.Folder); });

  auto* top = new QGridLayout;  // the layout below owns it
  top->addWidget(&Icon, 0, 0, Qt::AlignTop);
  top->addWidget(&Summary, 0, 1);
  top->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);  // the panel owns it
  layout->addLayout(top);
  layout->addWidget(&WrittenLabel);
  // Spare height is shared 2 to 1 with the problems; while those are hidden, this list gets it
  // all.
  layout->addWidget(&WrittenList, 2);
  layout->addWidget(&ProblemsLabel);
  layout->addWidget(&ProblemsList, 1);
  layout->addWidget(&Buttons);
  resize(560, 420);
}

void TResultPanel::ShowResult(const TBatchResult& result) {
  result_ = result;
  const QStyle::StandardPixmap icon =
      result.Failed ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation;
  Icon.setPixmap(style()->standardIcon(icon).pixmap(32, 32));
  Summary.setText(result.Summary);
  WrittenLabel.setText(QStringLiteral("&Written (%1):").arg(result.Written.size()));
  WrittenLabel.setBuddy(&WrittenList);
  // The lists still hold the previous result, so they are emptied before being filled.
  WrittenList.clear();
  WrittenList.addItems(result.Written);
  ProblemsList.clear();
  ProblemsList.addItems(result.Problems);
  // Without problems both the label and its list disappear.
  ProblemsLabel.setVisible(!result.Problems.isEmpty());
  ProblemsList.setVisible(!result.Problems.isEmpty());
  OpenFolderButton->setEnabled(!result.Folder.isEmpty());
}

// Returns false for an empty path without asking the desktop; otherwise the desktop's file handler
// is asked to open it.
bool OpenFolder(const QString& folder) {
  if (folder.isEmpty()) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace sprconv

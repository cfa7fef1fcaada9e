#include "path_edit.h"

#include <QAbstractItemView>
#include <QDir>
#include <QKeyEvent>

namespace sprconv {

TPathEdit::TPathEdit(QWidget* parent) : QLineEdit(parent) {
  setObjectName(QStringLiteral("PathEdit"));
  setClearButtonEnabled(false);
  // The folder being typed into is read (off the window's thread), so that
  // its folders can be offered once they are known.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    StartCompleting();
    const QString typed = QDir::fromNativeSeparators(text);
    const qsizetype slash = typed.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) folders_->index(slash == 0 ? QStringLiteral("/") : typed.left(slash));
  });
}

void TPathEdit::StartCompleting() {
  if (folders_) return;
  folders_ = std::make_unique<QFileSystemModel>();
  // Folders only: the file list shows the files.
  folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  folders_->setRootPath(QString());
  completer_ = std::make_unique<QCompleter>(folders_.get());
  completer_->setCompletionMode(QCompleter::PopupCompletion);
  completer_->setCaseSensitivity(Qt::CaseSensitive);
  setCompleter(completer_.get());
}

void TPathEdit::ShowFolder(const QString& folder) {
  shown_ = QDir::toNativeSeparators(folder);
  setText(shown_);
}

void TPathEdit::focusInEvent(QFocusEvent* event) {
  StartCompleting();
  QLineEdit::focusInEvent(event);
}

void TPathEdit::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Enter while the completions show takes the one chosen first.
  const bool offering =
      completer_ && completer_->popup() != nullptr && completer_->popup()->isVisible();
  if (enter && !offering) {
    QString typed = text().trimmed();
    if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
      typed = QDir::homePath() + typed.mid(1);
    emit FolderEntered(QDir::fromNativeSeparators(typed));
    return;
  }
  if (event->key() == Qt::Key_Escape && text() != shown_) {
    setText(shown_);  // back to the folder shown
    return;
  }
  QLineEdit::keyPressEvent(event);
}

}  // namespace sprconv

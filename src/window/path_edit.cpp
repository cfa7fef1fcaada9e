/*
 * Runs a line edit that completes folder paths and reports the one entered. The first focus or
 * edit builds the folder model and its completer. Enter, in the field or in the list of
 * completions, ends in EnterTyped, which emits FolderEntered; the field itself changes no folder.
 * ShowFolder sets the text and remembers it as what Escape restores.
 */
#include "path_edit.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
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
    // Asks for the parent of the part being typed: "/home/us" gives "/home", and "/us" gives "/",
    // where left(0) would be empty.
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
  // Enter in the list of completions goes to the one chosen, or with none
  // chosen, to the folder typed.
  completer_->popup()->installEventFilter(this);
}

TPathEdit::~TPathEdit() {
  // The popup must not call eventFilter while the members it uses are being destroyed.
  if (completer_) completer_->popup()->removeEventFilter(this);
}

bool TPathEdit::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && completer_ && watched == completer_->popup()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      const QModelIndex chosen = completer_->popup()->currentIndex();
      if (chosen.isValid()) {
        // The popup's rows are the proxy's, so the index is mapped back to the folder model before
        // pathFromIndex can build the full path.
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(completer_->completionModel());
        setText(QDir::toNativeSeparators(proxy != nullptr
                                             ? completer_->pathFromIndex(proxy->mapToSource(chosen))
                                             : chosen.data().toString()));
      }
      completer_->popup()->hide();
      EnterTyped();
      return true;
    }
  }
  return QLineEdit::eventFilter(watched, event);
}

void TPathEdit::EnterTyped() {
  QString typed = text().trimmed();
  // "~/pics" becomes the home path plus "/pics"; "~bob" stays as typed.
  if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
    typed = QDir::homePath() + typed.mid(1);
  emit FolderEntered(QDir::fromNativeSeparators(typed));
}

void TPathEdit::ShowFolder(const QString& folder) {
  // Kept in native form, so that keyPressEvent can compare it with text().
  shown_ = QDir::toNativeSeparators(folder);
  setText(shown_);
}

void TPathEdit::focusInEvent(QFocusEvent* event) {
  StartCompleting();
  QLineEdit::focusInEvent(event);
}

void TPathEdit::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const bool offering =
      completer_ && completer_->popup() != nullptr && completer_->popup()->isVisible();
  if (enter && !offering) {
    EnterTyped();
    return;
  }
  // With nothing to restore, Escape goes on to QLineEdit.
  if (event->key() == Qt::Key_Escape && text() != shown_) {
    setText(shown_);  // back to the folder shown
    return;
  }
  QLineEdit::keyPressEvent(event);
}

}  // namespace sprconv

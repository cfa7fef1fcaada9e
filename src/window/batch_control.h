// The batch's working part, apart from the form: "Convert" for what the
// file list holds selected, from the refusal of options that do not fit,
// through the plan (worked out off the window's thread), the question
// before existing outputs are replaced, the run on worker threads with its
// progress and Cancel, to the result panel.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "background_work.h"
#include "batch_plan.h"
#include "batch_run.h"
#include "result_panel.h"
#include "window_options.h"

namespace sprconv {

class TBatchControl : public QObject {
  Q_OBJECT

 public:
  // window holds the dialogs; options are the window's.
  TBatchControl(QWidget& window, TWindowOptions& options, QObject* parent = nullptr);
  // A running batch finishes the files in hand first; nothing is reported.
  ~TBatchControl() override;

  // Converts the selection, or refuses it in one message: fault (why the
  // window's edits cannot be used) when it is not empty, else what png2spr
  // would refuse. Returns at once; an empty selection does nothing.
  void Convert(const TBatchSelection& selection, const QString& fault);
  // Stops the batch before its next file (the progress dialog's Cancel).
  void Cancel();

  // Whether a batch is planned, asked about or running.
  bool Busy() const { return busy_; }
  // The running batch, null when none runs.
  TBatchRun* Run() const { return run_.get(); }
  // The message shown last while it is open: why the batch was refused.
  QMessageBox* Refusal() const { return refusal_; }
  // The question whether to replace existing outputs, while it is open.
  QMessageBox* Question() const { return question_; }
  // The result panel of the last batch while it is open.
  TResultPanel* Result() const { return result_; }
  // The folder the last batch wrote to; empty before the first.
  const QString& WrittenFolder() const { return writtenFolder_; }
  // Where a batch in folder writes its outputs with the options as they are:
  // the output folder (one given without a path from the root lies in
  // folder), else folder itself.
  QString OutputFolder(const QString& folder) const;

  // A batch that runs longer than this shows its progress dialog.
  static constexpr int kProgressDelayMs = 500;
  // The question lists this many files in its text; all of them in its
  // details.
  static constexpr int kQuestionLines = 10;

 signals:
  // The batch is about to start its worker threads; Run() is the run.
  void Started();
  // Busy() changed.
  void BusyChanged(bool busy);

 private:
  void Planned(TBatchPlan plan);
  void Ask(TBatchPlan plan);
  void StartRun(TBatchPlan plan);
  void ShowProgress();
  void RunFinished();
  void Report(const TBatchRun& run);
  void Refuse(const QString& text);
  void SetBusy(bool busy);
  // The busy cursor, over the whole program while the batch works.
  void SetCursor(bool busy);
  void ShowProgressDialog(const QString& title, int total);

  QWidget& window_;
  TWindowOptions& options_;
  bool busy_ = false;
  bool cursor_ = false;
  TBackgroundWork planner_{this};
  std::unique_ptr<TBatchRun> run_;
  QString folder_;         // the folder shown when Convert was pressed
  QString outputFolder_;   // where this batch writes
  QString writtenFolder_;  // where the last batch wrote
  bool joined_ = false;
  bool update_ = false;  // up-to-date files are counted apart, as png2spr counts them
  // Warnings of the options a batch runs with, reported with its files'.
  std::vector<std::string> optionWarnings_;
  QPointer<QProgressDialog> progress_;
  QTimer progressTimer_;
  QPointer<QMessageBox> refusal_;
  QPointer<QMessageBox> question_;
  QPointer<TResultPanel> result_;
};

}  // namespace sprconv

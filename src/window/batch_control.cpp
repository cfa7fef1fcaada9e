/*
 * Takes one batch at a time from the Convert button to the result panel, all of it steered from
 * the window's thread. Convert settles the options and sends the planning to planner_; the plan
 * comes back to Planned, which refuses it, hands it to Ask when files would be replaced, or goes
 * on to StartRun. From there the run's own workers convert while a timer polls them, and their
 * Finished signal leads to RunFinished and Report. busy_ stays true from Convert to whichever of
 * these steps ends the batch, and it is what keeps a second batch out. The plan is moved from step
 * to step, so each step owns it alone.
 */
#include "batch_control.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <utility>

#include "option_settings.h"
#include "output/output_claims.h"
#include "text/utf8_text.h"
#include "window_files.h"
#include "window_names.h"

namespace sprconv {
namespace {

// Escaping comes before the conversion: once bytes that are not UTF-8 have become \ooo,
// fromStdString has nothing left to replace, and the user can still tell which bytes a name holds.
QString Escaped(const std::string& text) {
  return QString::fromStdString(EscapedText(text));
}

// A path as the user reads it: escaped where it is not UTF-8, with the
// system's separators.
QString Shown(const std::filesystem::path& path) {
  return QDir::toNativeSeparators(ShownName(QString::fromStdString(path.string())));
}

// The texts of the window's options as png2spr would have been given them,
// for the warnings of options that do nothing.
TOptionTexts GivenWindowTexts(const TWindowOptions& options) {
  TOptionTexts texts = options.Texts();
  // Under any mask but alpha the shadow option is passed on as "false", whatever the window's
  // control holds, so the warnings are worked out from that value.
  if (texts["mask"] != "alpha") texts["shadow"] = "false";
  return GivenTexts(texts);
}

}  // namespace

TBatchControl::TBatchControl(QWidget& window, TWindowOptions& options, QObject* parent)
    : QObject(parent), window_(window), options_(options) {
  // Progress is polled ten times a second instead of following each file's signal, so many small
  // files finishing quickly do not flood the window with updates.
  progressTimer_.setInterval(100);
  connect(&progressTimer_, &QTimer::timeout, this, &TBatchControl::ShowProgress);
}

TBatchControl::~TBatchControl() {
  // Moves the planner on to a newer number, so a plan still being worked out stops at its next
  // check and Planned is not called for it.
  planner_.Drop();
  if (run_) {
    // Disconnected before the run goes, as its destructor cancels and then blocks until the
    // workers are done, and the last of them still emits Finished.
    disconnect(run_.get(), nullptr, this, nullptr);
    run_.reset();
  }
  // The cursor is put back directly, not through SetBusy, so no BusyChanged goes out of a
  // half-destroyed object. The override cursor belongs to the whole program and would otherwise
  // outlive this one.
  SetCursor(false);
}

// Joining with / lets a path from the root replace folder altogether, while a relative one is
// placed below it and tidied: folder /a/b with ../out gives /a/out.
QString TBatchControl::OutputFolder(const QString& folder) const {
  const std::string dir = options_.Text("output-dir");
  if (dir.empty()) return folder;
  return QString::fromStdString((ToPath(folder) / dir).lexically_normal().string());
}

// The checks run before anything changes: a refusal here leaves busy_ false, with no dialog or
// cursor to undo. The window's own fault is told before the options are looked at.
void TBatchControl::Convert(const TBatchSelection& selection, const QString& fault) {
  if (busy_) return;
  if (selection.Files.isEmpty() && selection.Folders.isEmpty()) return;
  if (!fault.isEmpty()) {
    Refuse(fault);
    return;
  }
  // Settled as png2spr settles its command line; --animate is checked once
  // the inputs are known (Planned), as GIFs bring frames of their own.
  TJobOptions options;
  if (const auto refusal = options_.JobOptions(options, /*framesOfTheirOwn=*/true)) {
    Refuse(Escaped(*refusal));
    return;
  }
  // Kept for the whole batch, as the list may show another folder by the time Planned, StartRun
  // and Report need it.
  folder_ = selection.Folder;
  // An output folder given without a path from the root lies in the files'
  // folder, as the batch places it (TBatch); it is made before the first
  // file is converted (StartRun). So does a frame list.
  if (!options.Frames.RectsFile.empty())
    options.Frames.RectsFile =
        (ToPath(folder_) / options.Frames.RectsFile).lexically_normal().string();
  // What Report needs of the options is taken now; the window's options may be changed before the
  // batch ends.
  joined_ = !options.Join.empty();
  update_ = options.Update;
  optionWarnings_ = JobOptionWarnings(GivenWindowTexts(options_), options);
  SetBusy(true);
  // A total of 0 gives the dialog the range 0 to 0, which Qt shows as a bar without a percentage,
  // as the number of files is not known until the folders are listed.
  ShowProgressDialog(QStringLiteral("Convert"), 0);
  progress_->setLabelText(QStringLiteral("Looking at the files\u2026"));
  const bool recursive = options_.Flag("recursive");
  // The outer function runs on the planner's thread and so works on its own copies of the
  // selection and options; this is touched only by the function it returns, which runs on the
  // window's thread. The plan sits in a shared_ptr because std::function must be copyable, and it
  // can be moved out as that function runs once.
  planner_.Run(
      [this, selection, options, recursive](const TStopCheck& stopped) -> TBackgroundWork::TDone {
        auto plan = std::make_shared<TBatchPlan>(PlanBatch(selection, options, recursive, stopped));
        return [this, plan] { Planned(std::move(*plan)); };
      });
}

void TBatchControl::Planned(TBatchPlan plan) {
  // Frames to animate come of a sheet, a frame list, a join or a GIF: the
  // plan says so in png2spr's words.
  if (!plan.Fault.empty()) {
    // Deleting the dialog also clears the QPointer progress_, which ShowProgress and StartRun
    // test.
    delete progress_.data();
    SetBusy(false);
    Refuse(Escaped(plan.Fault));
    return;
  }
  if (!plan.Existing.empty() && options_.WindowFlag(QLatin1String(kAskReplaceKey), true)) {
    Ask(std::move(plan));
    return;
  }
  StartRun(std::move(plan));
}

// The batch stays busy while the question is open, so Convert does nothing meanwhile; only the
// cursor goes back to normal, as the program now waits for the user.
void TBatchControl::Ask(TBatchPlan plan) {
  delete progress_.data();
  SetCursor(false);
  const auto count = static_cast<qsizetype>(plan.Existing.size());
  QStringList lines;
  for (const std::filesystem::path& path : plan.Existing) lines << Shown(path);
  auto* box = new QMessageBox(QMessageBox::Question, QString::fromUtf8(kApplicationTitle),
                              count == 1 ? QStringLiteral("1 file is there already and will be "
                                                          "replaced:")
                                         : QStringLiteral("%1 files are there already and will "
                                                          "be replaced:")
                                               .arg(count),
                              QMessageBox::NoButton, &window_);  // the window owns it
  box->setObjectName(QStringLiteral("ReplaceQuestion"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setTextFormat(Qt::PlainText);
  // With 12 files the text lists ten and adds "and 2 more", and the details hold all 12; with
  // exactly 10 there is neither the extra line nor the details.
  QStringList shown = lines.mid(0, kQuestionLines);
  if (count > kQuestionLines)
    shown << QStringLiteral("\u2026 and %1 more (Show Details)").arg(count - kQuestionLines);
  box->setInformativeText(shown.join(QLatin1Char('\n')));
  if (count > kQuestionLines) box->setDetailedText(lines.join(QLatin1Char('\n')));
  QPushButton* replace = box->addButton(QStringLiteral("&Replace"), QMessageBox::AcceptRole);
  replace->setObjectName(QStringLiteral("ReplaceButton"));
  box->addButton(QMessageBox::Cancel);
  box->setDefaultButton(replace);
  auto* never = new QCheckBox(QStringLiteral("&Do not ask again"), box);  // the box owns it
  never->setObjectName(QStringLiteral("DoNotAskCheck"));
  box->setCheckBox(never);
  box->setWindowModality(Qt::WindowModal);
  question_ = box;
  auto held = std::make_shared<TBatchPlan>(std::move(plan));
  // Anything but Replace, closing the box by Escape included, ends the batch with nothing
  // converted. "Do not ask again" is stored only together with Replace, so a cancelled question
  // does not turn later ones off.
  connect(box, &QMessageBox::finished, this, [this, box, replace, never, held] {
    question_ = nullptr;  // answered; the box goes later
    if (box->clickedButton() != replace) {
      SetBusy(false);
      return;
    }
    if (never->isChecked())
      options_.SetValue(QLatin1String(kAskReplaceKey), QStringLiteral("false"));
    SetCursor(true);
    StartRun(std::move(*held));
  });
  box->open();
}

void TBatchControl::StartRun(TBatchPlan plan) {
  auto run = std::make_unique<TBatchRun>(std::move(plan.Files), plan.Options, ToPath(folder_));
  try {
    // Made while the run is still a local: if it fails, run_ has stayed null and no worker has
    // been started.
    run->MakeOutputFolder();
  } catch (const std::exception& e) {
    delete progress_.data();
    SetBusy(false);
    Refuse(Escaped(e.what()));
    return;
  }
  const std::string& written = run->Options().OutputDir;
  outputFolder_ = written.empty() ? folder_ : NameFromBytes(written);
  run_ = std::move(run);
  // Finished is emitted on a worker thread. Queued, it reaches RunFinished on the window's thread,
  // which may then destroy the run; called directly, the run's destructor would wait for the very
  // worker it was running on.
  connect(run_.get(), &TBatchRun::Finished, this, &TBatchControl::RunFinished,
          Qt::QueuedConnection);
  const int total = static_cast<int>(run_->Count());
  // The planning's dialog is carried on when it is still there; after a question it has been
  // deleted, and a new one is made.
  if (!progress_) ShowProgressDialog(QStringLiteral("Convert"), total);
  progress_->setRange(0, total);
  progress_->setValue(0);
  progress_->setLabelText(QStringLiteral("%1 of %2 files done").arg(0).arg(total));
  progressTimer_.start();
  // Emitted before the workers start, so a listener can connect to Run() without missing the first
  // files.
  emit Started();
  run_->Start();
}

void TBatchControl::ShowProgressDialog(const QString& title, int total) {
  // The progress dialog comes only for a batch that takes a while.
  progress_ = new QProgressDialog(&window_);  // the window owns it; the batch's end deletes it
  progress_->setObjectName(QStringLiteral("ProgressDialog"));
  progress_->setWindowTitle(title);
  // Without these two the dialog would reset and hide itself on reaching the total, though the
  // batch deletes it only in RunFinished.
  progress_->setAutoClose(false);
  progress_->setAutoReset(false);
  progress_->setRange(0, total);
  progress_->setMinimumDuration(kProgressDelayMs);
  progress_->setValue(0);
  connect(progress_, &QProgressDialog::canceled, this, &TBatchControl::Cancel);
}

// A running batch is only told to stop: run_ stays, and RunFinished later reports what was done.
// While the question is open nothing happens here, as its own buttons decide.
void TBatchControl::Cancel() {
  if (TBatchRun* run = run_.get()) {
    run->Cancel();
    return;
  }
  // Still looking at the files: nothing has been converted.
  if (busy_ && !question_) {
    planner_.Drop();
    delete progress_.data();
    SetBusy(false);
  }
}

void TBatchControl::ShowProgress() {
  if (!run_ || !progress_) return;
  if (run_->Cancelled()) {
    progress_->setLabelText(QStringLiteral("Cancelling after the files in hand"));
    return;
  }
  // A join counts all its files at once when it ends, so five joined files go from 0 to 5 in one
  // step.
  const auto done = static_cast<int>(run_->Done());
  progress_->setValue(done);
  progress_->setLabelText(
      QStringLiteral("%1 of %2 files done").arg(done).arg(static_cast<int>(run_->Count())));
}

void TBatchControl::RunFinished() {
  if (!run_) return;
  progressTimer_.stop();
  delete progress_.data();
  // Moved to a local, so Run() is already null when SetBusy tells its listeners, while the run
  // itself lives until Report has read it.
  const std::unique_ptr<TBatchRun> run = std::move(run_);
  writtenFolder_ = outputFolder_;
  SetBusy(false);
  Report(*run);
}

void TBatchControl::Report(const TBatchRun& run) {
  TBatchResult result;
  result.Folder = outputFolder_;
  // One line per message, as png2spr prints it after its name.
  for (const std::string& warning : optionWarnings_)
    result.Problems << QStringLiteral("warning: ") + Escaped(warning);
  // Converted includes the files that were up to date. If 7 of 10 files were started, 6 converted
  // and 2 of those up to date, the --update summary says 4 converted, 2 up to date and 1 failed,
  // then 3 not started.
  std::size_t converted = 0;
  std::size_t upToDate = 0;
  std::size_t started = 0;
  const std::filesystem::path written = ToPath(outputFolder_);
  for (std::size_t i = 0; i < run.Count(); ++i) {
    const TBatchOutcome& outcome = run.Outcomes()[i];
    if (outcome.Started) ++started;
    if (outcome.Converted) ++converted;
    if (outcome.UpToDate) ++upToDate;
    // These messages were escaped by TBatchRun::Convert; escaping them again would double their
    // backslashes.
    for (const std::string& message : outcome.Messages)
      result.Problems << run.Files()[i].Name + QStringLiteral(": ") +
                             QString::fromStdString(message);
    for (const std::filesystem::path& path : outcome.Outputs) {
      // Below /a/out, /a/out/x/y.spr is shown as x/y.spr; /a/b/y.spr would become ../b/y.spr and
      // is shown in full instead. An empty result means there is no relative path between the two.
      const std::filesystem::path below = path.lexically_relative(written);
      const bool inside = !below.empty() && *below.begin() != "..";
      result.Written << Shown(inside ? below : path);
    }
  }
  // What the batch could not write down for --update, as png2spr warns of
  // it after the files.
  for (const std::string& warning : run.Warnings())
    result.Problems << QStringLiteral("warning: ") + Escaped(warning);
  // Files a cancel kept from starting are not failures, so the comparison is with started and not
  // with Count().
  result.Failed = converted < started || !run.Warnings().empty();
  const QString folder = QDir::toNativeSeparators(ShownName(outputFolder_));
  const QString in = outputFolder_ == folder_ ? QStringLiteral("in") : QStringLiteral("into");
  if (joined_) {
    // Up to date is asked first, since such a join counts as converted too. Written holds the
    // joined file at its start, as only the first outcome carries outputs.
    result.Summary = upToDate > 0 ? QStringLiteral("%1 is up to date in %2.")
                                        .arg(Shown(run.JoinedFile().filename()), folder)
                     : converted > 0 ? QStringLiteral("Joined %1 files into %2 in %3.")
                                           .arg(run.Count())
                                           .arg(result.Written.value(0), folder)
                                     : QStringLiteral("Joined none of %1 files.").arg(run.Count());
  } else if (update_) {
    // As png2spr's closing line counts them.
    result.Summary = QStringLiteral("Converted %1, %2 up to date, %3 failed of %4 files %5 %6.")
                         .arg(converted - upToDate)
                         .arg(upToDate)
                         .arg(started - converted)
                         .arg(run.Count())
                         .arg(in, folder);
  } else {
    // The last two texts go in with a single arg call, so a "%1" within the folder's name is not
    // taken for a placeholder.
    result.Summary = QStringLiteral("Converted %1 of %2 files %3 %4.")
                         .arg(converted)
                         .arg(run.Count())
                         .arg(in, folder);
  }
  if (started < run.Count())
    result.Summary += QStringLiteral(" Cancelled: %1 not started.").arg(run.Count() - started);
  // An open panel is reused for the new result; once the user has closed it and it is deleted, the
  // QPointer is null and a new one is made.
  if (result_ == nullptr) {
    result_ = new TResultPanel(&window_);  // the window owns it; it goes when closed
    result_->setAttribute(Qt::WA_DeleteOnClose);
  }
  result_->ShowResult(result);
  result_->show();
  result_->raise();
}

void TBatchControl::Refuse(const QString& text) {
  auto* box =
      new QMessageBox(QMessageBox::Warning, QString::fromUtf8(kApplicationTitle), text,
                      QMessageBox::Ok, &window_);  // the window owns it; it goes when closed
  box->setObjectName(QStringLiteral("Refusal"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Plain text, so that a file name with tags in it is shown as it is and not formatted.
  box->setTextFormat(Qt::PlainText);
  box->setWindowModality(Qt::WindowModal);
  refusal_ = box;
  connect(box, &QMessageBox::finished, this, [this] { refusal_ = nullptr; });
  box->open();
}

void TBatchControl::SetBusy(bool busy) {
  // Set even when busy_ does not change, because Ask switches the cursor back while the batch
  // stays busy.
  SetCursor(busy);
  if (busy == busy_) return;
  busy_ = busy;
  emit BusyChanged(busy);
}

void TBatchControl::SetCursor(bool busy) {
  // Qt keeps override cursors on a stack, so each one set needs exactly one restore; this check
  // keeps at most one of ours on it, however often this is called.
  if (busy == cursor_) return;
  cursor_ = busy;
  if (busy)
    QApplication::setOverrideCursor(Qt::BusyCursor);
  else
    QApplication::restoreOverrideCursor();
}

}  // namespace sprconv

// The program's one window: a folder list, a drive and a file-type selector,
// a file list with a preview of its current file, the conversion options and
// the "Convert" button that converts every selected file. Pictures for the
// preview and the conversions are made on worker threads, so the window
// answers at all times.
#pragma once

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch_run.h"
#include "edit_validators.h"
#include "file_controls.h"
#include "image_control.h"
#include "options_dialog.h"
#include "preview.h"
#include "sprite/sprite_types.h"
#include "version.h"

namespace sprconv {

// The name the desktop shows for the running program.
inline constexpr char kApplicationTitle[] = "SMSQ/E sprite converter";
// The window's title: the version and a short notice.
inline constexpr char kWindowTitle[] =
    "SMSQ/E sprite converter v" SC_VERSION_TEXT " \u2014 PNG to SMSQ/E sprites";
// The file types the filter selector offers: description and pattern pairs.
inline constexpr char kFileFilter[] = "PNG Files (*.png)|*.png|All Files (*.*)|*.*";

class TForm1 : public QWidget {
  Q_OBJECT

  // The look of the group boxes; made before and released after them.
  std::unique_ptr<QStyle> groupBoxStyle_;
  // What the name and origin edits take; made before and gone after them.
  TLabelValidator labelValidator_;
  TOriginValidator originValidator_;

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The controls, in the order they are made. Each names its holder (the
  // window, the panel or a group box), which is always made before it.
  QPushButton ConvertButton{this};
  TDirectoryListBox Dirs{this};
  TDriveComboBox DriveComboBox1{this};
  TFilterComboBox FilterComboBox1{this};
  TFileListBox Files{this};
  QFrame Panel1{this};
  TImage Img{&Panel1};
  QGroupBox GroupBox1{this};
  QRadioButton Mode16Button{&GroupBox1};
  QRadioButton Mode32Button{&GroupBox1};
  QRadioButton Mode64Button{&GroupBox1};
  QGroupBox GroupBox2{this};
  QRadioButton AssemblyButton{&GroupBox2};
  QRadioButton BinaryButton{&GroupBox2};
  QCheckBox SepBox{&GroupBox2};
  QGroupBox GroupBox3{this};
  QRadioButton BitmaskButton{&GroupBox3};
  QRadioButton AlphaButton{&GroupBox3};
  QRadioButton SolidButton{&GroupBox3};
  QGroupBox GroupBox4{this};
  QLabel Label1{&GroupBox4};
  QLabel Label2{&GroupBox4};
  QLabel Label3{&GroupBox4};
  QLabel Label4{&GroupBox4};
  QLineEdit NameEdit{&GroupBox4};
  QLineEdit XOEdit{&GroupBox4};
  QLineEdit YOEdit{&GroupBox4};
  QGroupBox GroupBox5{this};
  QCheckBox RLECheck{&GroupBox5};
  QCheckBox ShadowCheck{&GroupBox5};
  // Beyond those: opens the options dialog (also from the context menu of
  // the option groups).
  QPushButton OptionsButton{this};

  // The preview's context menu: what it shows of the file, one of the two.
 private:
  QActionGroup viewGroup_{this};  // made before its items and gone after them

 public:
  QAction ShowImageItem{this};
  QAction ShowSpriteItem{this};
  // The sprite's versions for QL colour mode 4 and 8; offered when --ql
  // asks for them.
  QAction ShowQl4Item{this};
  QAction ShowQl8Item{this};
  // The preview's zoom, in its context menu: fitted (Ctrl+0), 1x to 8x
  // (Ctrl+1 to Ctrl+8), one step in (Ctrl++) or out (Ctrl+-); Ctrl with the
  // mouse wheel over the preview zooms too.
 private:
  QActionGroup zoomGroup_{this};  // made before its items and gone after them

 public:
  QAction ZoomFitItem{this};
  QAction ZoomItems[TImage::kMaxZoom]{QAction{this}, QAction{this}, QAction{this}, QAction{this},
                                      QAction{this}, QAction{this}, QAction{this}, QAction{this}};
  QAction ZoomInItem{this};
  QAction ZoomOutItem{this};
  // The context menu of the option groups.
  QAction OptionsItem{this};

  // The event handlers. Sender is the control that raised the event.
  // Sets up the preview: its context menu and the loader of its pictures.
  void FormCreate(QObject* sender);
  // Asks for the picture of the file list's current file, when it is
  // selected; the preview shows it when it is ready.
  void FilesChange(QObject* sender);
  // After the file list read its folder again: clears the preview, which
  // shows no file of the list any more.
  void FilesDirectoryRead(QObject* sender);
  // Converts every selected file of the list on worker threads, in natural
  // order (file2 before file10). A busy cursor shows meanwhile, and a
  // progress dialog with Cancel when it takes longer than kProgressDelayMs;
  // afterwards one message lists every file that failed or warned. Options
  // that cannot be used (SettingsFault) are refused first, in one message,
  // and no file is converted.
  void ConvertButtonClick(QObject* sender);
  // Offers the shadow only with the alpha mask; its tick is left alone.
  void MaskChange(QObject* sender);
  // A menu item of the preview chosen, or an option that the sprite's look
  // depends on changed: the preview is made again when it shows the sprite.
  void ViewChange(QObject* sender);

  // Stops the running batch before its next file (the progress dialog's
  // Cancel).
  void CancelBatch();
  // Whether a batch is running.
  bool BatchRunning() const { return batch_ != nullptr; }
  // The running batch, null when none runs.
  TBatchRun* Batch() const { return batch_.get(); }
  // The message that "Convert" showed last, while it is open: the failures
  // and warnings of a batch, or why the options were refused.
  QMessageBox* BatchReport() const { return report_; }
  // Whether a picture for the preview is asked for, or about to be, and has
  // not come yet.
  bool PreviewBusy() const { return preview_.Busy() || viewTimer_.isActive(); }

  // A batch that runs longer than this shows its progress dialog.
  static constexpr int kProgressDelayMs = 500;
  // The window's smallest (and first) size: the seed's.
  static constexpr int kSmallestWidth = 487;
  static constexpr int kSmallestHeight = 324;
  // The report lists this many files in its text; all of them in its details.
  static constexpr int kReportLines = 20;

  // Whether every caption of a check box, radio button and label fits inside
  // its control in the window's font.
  bool CaptionsFit() const;

  // The options the controls and the options dialog give for one
  // conversion (the main controls' alone while those of the dialog do not
  // fit together).
  TConvertOptions Options() const;
  // Every option the window keeps, as png2spr's texts by long name: the main
  // controls' and the dialog's (a flag "true" or "false").
  TOptionTexts OptionTexts() const;
  // The options dialog's texts, as they were last accepted or read.
  const TOptionTexts& DialogTexts() const { return dialogTexts_; }
  // Settles the window's options into job as png2spr settles its command
  // line; png2spr's words for what does not fit together, or nothing.
  std::optional<std::string> JobOptions(TJobOptions& job) const;
  // Opens the options dialog (window-modal); its OK keeps what it shows.
  void OpenOptions();
  // The options dialog while it is open, else null.
  TOptionsDialog* OptionsDialog() const { return optionsDialog_; }
  // What was ignored in the settings file when the window started, one note
  // per line (also written to the standard error).
  const QStringList& SettingsNotes() const { return settingsNotes_; }
  // Why the options of the controls cannot be used for a batch, empty when
  // they can: a name that is no valid label for assembler output (the
  // conversion's own words), or an origin text that is no number yet. The
  // edits refuse such texts as they are typed; this catches what was put
  // there otherwise.
  QString SettingsFault() const;

 signals:
  // A batch is about to start its worker threads; Batch() is the run.
  void BatchStarted();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The seed's places at the smallest size, 487 x 324; the lists and the
  // preview take the room beyond it, the rest keep their distance from the
  // bottom (and the buttons from the right).
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The smallest font size, in half points, and the narrowest stretch, in
  // percent, tried for the captions to fit.
  static constexpr int kSmallestFontHalfPoints = 12;
  static constexpr int kNarrowestFontStretch = 75;

  void CreateControls();
  void ChooseFont();
  void ConnectEvents();
  bool IsMaskButton(const QObject* object) const;
  void RequestPreview();
  void ClearPreview();
  void PreviewReady(const QImage& picture, const QImage& fitted, const QString& error);
  void SetBatchControls(bool enabled);
  void ShowProgress();
  void BatchFinished();
  void ReportBatch(const TBatchRun& run);
  void ShowMessage(QMessageBox::Icon icon, const QString& text, const QString& details);
  void LoadSettings();
  bool ApplyMainSetting(const std::string& name, const QString& text);
  void SaveSettings();
  void Note(const QString& note);
  void OfferQlViews();
  void CreateZoomItems();

  // The file the preview shows or is making a picture of; empty when cleared.
  QString previewPath_;
  TPreviewLoader preview_{this};
  // Gathers option changes of one event into one new picture.
  QTimer viewTimer_;
  std::unique_ptr<TBatchRun> batch_;
  QString batchFolder_;
  QPointer<QProgressDialog> progress_;
  QTimer progressTimer_;
  QPointer<QMessageBox> report_;
  // Warnings of the options a batch runs with, reported with its files'.
  std::vector<std::string> optionWarnings_;
  TOptionTexts dialogTexts_;
  QPointer<TOptionsDialog> optionsDialog_;
  QStringList settingsNotes_;
  // No setting is written while the settings file is read.
  bool loadingSettings_ = true;
};

}  // namespace sprconv

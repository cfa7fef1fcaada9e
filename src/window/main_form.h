// The program's one window: a folder list, a drive and a file-type selector,
// a file list with a preview of its current file, the conversion options and
// the "Convert" button that converts every selected file; around them a
// menu bar, the path field, a bar for notes and the status bar. The form
// lays out and wires; its state lives in the window's options (Settings),
// the preview's working in Preview, the batch's in Batch.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QStyle>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "batch_control.h"
#include "edit_validators.h"
#include "file_controls.h"
#include "form_layout.h"
#include "image_control.h"
#include "options_dialog.h"
#include "path_edit.h"
#include "preview_pane.h"
#include "sprite/sprite_types.h"
#include "window_names.h"
#include "window_options.h"

namespace sprconv {

// The file types the filter selector offers, as description and pattern
// pairs separated by "|": every kind the library reads together, each kind
// on its own, then all files.
QString FileFilter();

class TForm1 : public QMainWindow {
  Q_OBJECT

  // The look of the group boxes; made before and released after them.
  std::unique_ptr<QStyle> groupBoxStyle_;
  // What the name and origin edits take; made before and gone after them.
  TLabelValidator labelValidator_;
  TOriginValidator originValidator_;

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Every option and what the window keeps of itself; read from the
  // settings file before the controls show them.
  TWindowOptions Settings{this};

 private:
  QWidget central_{this};  // the path bar, the note bar and the client area

 public:
  // Above the seed's controls: the folder shown, editable (Ctrl+L).
  QWidget PathBar{&central_};
  QLabel PathLabel{&PathBar};
  TPathEdit PathEdit{&PathBar};
  // What the user should read once: settings that were ignored or cannot
  // be saved.
  TNoteBar NoteBar{&central_};
  // The seed's client area, 487 x 324 at the smallest: the holder of its
  // controls.
  QWidget ClientArea{&central_};

  // The controls, in the order they are made. Each names its holder (the
  // client area, the panel or a group box), which is always made before it.
  QPushButton ConvertButton{&ClientArea};
  TDirectoryListBox Dirs{&ClientArea};
  TDriveComboBox DriveComboBox1{&ClientArea};
  TFilterComboBox FilterComboBox1{&ClientArea};
  TFileListBox Files{&ClientArea};
  QFrame Panel1{&ClientArea};
  TImage Img{&Panel1};
  QGroupBox GroupBox1{&ClientArea};
  QRadioButton Mode16Button{&GroupBox1};
  QRadioButton Mode32Button{&GroupBox1};
  QRadioButton Mode64Button{&GroupBox1};
  QGroupBox GroupBox2{&ClientArea};
  QRadioButton AssemblyButton{&GroupBox2};
  QRadioButton BinaryButton{&GroupBox2};
  QCheckBox SepBox{&GroupBox2};
  QGroupBox GroupBox3{&ClientArea};
  QRadioButton BitmaskButton{&GroupBox3};
  QRadioButton AlphaButton{&GroupBox3};
  QRadioButton SolidButton{&GroupBox3};
  QGroupBox GroupBox4{&ClientArea};
  QLabel Label1{&GroupBox4};
  QLabel Label2{&GroupBox4};
  QLabel Label3{&GroupBox4};
  QLabel Label4{&GroupBox4};
  QLineEdit NameEdit{&GroupBox4};
  QLineEdit XOEdit{&GroupBox4};
  QLineEdit YOEdit{&GroupBox4};
  QGroupBox GroupBox5{&ClientArea};
  QCheckBox RLECheck{&GroupBox5};
  QCheckBox ShadowCheck{&GroupBox5};
  // Beyond those: opens the options dialog (also from the context menu of
  // the option groups).
  QPushButton OptionsButton{&ClientArea};
  // In the gaps of the top band: share its width between the folder
  // column, the file list and the preview.
  TSplitHandle FolderSplit{&ClientArea};
  TSplitHandle FileSplit{&ClientArea};

  // The preview's working part, and its menu items (the View menu and the
  // preview's context menu).
  TPreviewPane Preview{Img, Panel1, Settings, this};
  QAction& ShowImageItem = Preview.ShowImageItem;
  QAction& ShowSpriteItem = Preview.ShowSpriteItem;
  QAction& ShowQl4Item = Preview.ShowQl4Item;
  QAction& ShowQl8Item = Preview.ShowQl8Item;
  QAction& ZoomFitItem = Preview.ZoomFitItem;
  QAction (&ZoomItems)[TImage::kMaxZoom] = Preview.ZoomItems;
  QAction& ZoomInItem = Preview.ZoomInItem;
  QAction& ZoomOutItem = Preview.ZoomOutItem;
  QAction& FrameGridItem = Preview.FrameGridItem;
  QAction& PlayItem = Preview.PlayItem;

  // The batch's working part.
  TBatchControl Batch{*this, Settings, this};

  // The File menu.
  QAction OpenFolderItem{this};  // Ctrl+O: the path field, to type or paste a folder
  QAction ConvertItem{this};     // Ctrl+Return
  QAction OpenOutputItem{this};  // the folder the last batch wrote to
  QAction AskReplaceItem{this};  // ask before replacing files (on by default)
  QAction OptionsItem{this};     // Ctrl+, (also the option groups' context menu)
  QAction QuitItem{this};        // Ctrl+Q
  // The Help menu.
  QAction ManualItem{this};  // F1
  QAction AboutItem{this};
  QAction AboutQtItem{this};
  // Ctrl+L: to the path field.
  QAction GoToPathItem{this};
  // Escape: stops playing or picking.
  QAction StopItem{this};

  // The status bar's parts: the file, the view, what will be written.
  QLabel FileStatus{this};
  QLabel ViewStatus{this};
  QLabel SpriteStatus{this};

  // The event handlers. Sender is the control that raised the event.
  // Sets up what the controls do not: the menus, the status bar.
  void FormCreate(QObject* sender);
  // Asks for the picture of the file list's current file, when it is
  // selected; the preview shows it when it is ready.
  void FilesChange(QObject* sender);
  // After the file list read its folder again: clears the preview, which
  // shows no file of the list any more.
  void FilesDirectoryRead(QObject* sender);
  // Converts every selected file (and folder) of the list (TBatchControl).
  void ConvertButtonClick(QObject* sender);
  // Offers the shadow only with the alpha mask; its tick is left alone.
  void MaskChange(QObject* sender);

  // Stops the running batch before its next file.
  void CancelBatch() { Batch.Cancel(); }
  // Whether a batch is planned, asked about or running.
  bool BatchRunning() const { return Batch.Busy(); }
  // The running batch, null when none runs.
  TBatchRun* RunningBatch() const { return Batch.Run(); }
  // The message that "Convert" showed last, while it is open: why the
  // options were refused.
  QMessageBox* BatchReport() const { return Batch.Refusal(); }
  // The result panel of the last batch, while it is open.
  TResultPanel* ResultPanel() const { return Batch.Result(); }
  // Whether a picture for the preview is asked for, or about to be, and has
  // not come yet.
  bool PreviewBusy() const { return Preview.Busy(); }

  // A batch that runs longer than this shows its progress dialog.
  static constexpr int kProgressDelayMs = TBatchControl::kProgressDelayMs;
  // The client area's smallest (and first) size: the seed's.
  static constexpr int kSmallestWidth = 487;
  static constexpr int kSmallestHeight = 324;

  // Whether every caption of a check box, radio button and label fits inside
  // its control in the window's font.
  bool CaptionsFit() const { return sprconv::CaptionsFit(ClientArea); }

  // The options the controls and the options dialog give for one
  // conversion (the main controls' alone while those of the dialog do not
  // fit together).
  TConvertOptions Options() const { return Settings.ConvertOptions(); }
  // Settles the window's options into job as png2spr settles its command
  // line; png2spr's words for what does not fit together, or nothing.
  std::optional<std::string> JobOptions(TJobOptions& job) const { return Settings.JobOptions(job); }
  // Opens the options dialog (window-modal); its OK keeps what it shows.
  void OpenOptions();
  // The options dialog while it is open, else null.
  TOptionsDialog* OptionsDialog() const { return optionsDialog_; }
  // What was ignored in the settings file when the window started, one note
  // per line (also in the note bar and on the standard error).
  const QStringList& SettingsNotes() const { return Settings.Notes(); }
  // Why the options of the controls cannot be used for a batch, empty when
  // they can: a name that is no valid label for assembler output (the
  // conversion's own words), or an origin text that is no number yet. The
  // edits refuse such texts as they are typed; this catches what was put
  // there otherwise.
  QString SettingsFault() const;
  // The widths the top band gives the folder column and the file list
  // (the preview has the rest).
  QSize SplitWidths() const { return {folderWidth_, fileWidth_}; }

 signals:
  // A batch is about to start its worker threads; RunningBatch() is the run.
  void BatchStarted();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateControls();
  void CreateMenus();
  void ConnectEvents();
  void BindOptions();
  void ShowOptions();
  bool IsMaskButton(const QObject* object) const;
  // The seed's places at the smallest size, 487 x 324; the lists and the
  // preview take the room beyond it as the handles share it, the rest keep
  // their distance from the bottom (and the buttons from the right).
  void LayOutClient();
  void MoveSplit(TSplitHandle* handle, int dx);
  void SaveSplit();
  void RestoreWindow();
  void SetBatchControls(bool enabled);
  void ShowStatus();
  void GoToFolder(const QString& folder);
  void ShowManual();
  void ShowAbout();
  void StartPicking(bool fromDialog);

  QPointer<TOptionsDialog> optionsDialog_;
  // The top band's widths for the folder column and the file list; 0: a
  // quarter of the room beyond the seed's each.
  int folderWidth_ = 0;
  int fileWidth_ = 0;
  bool userSplit_ = false;
  // Options set from the controls are not set back into them.
  bool showingOptions_ = false;
};

}  // namespace sprconv

// The preview's working part, apart from the form: what the preview control
// shows of the file list's current file (the image, its sprite or a QL
// version, with the frame grid), its zoom, the frames played as the
// animation will run, the colour picked for the key, and what the status
// bar says of it all. It follows the window's options: a change that the
// picture depends on makes the picture again.
#pragma once

#include <QAction>
#include <QActionGroup>
#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <vector>

#include "background_work.h"
#include "image_control.h"
#include "preview.h"
#include "window_options.h"

namespace sprconv {

class TPreviewPane : public QObject {
  Q_OBJECT

  QActionGroup viewGroup_{this};  // made before its items and gone after them
  QActionGroup zoomGroup_{this};

 public:
  // image is the preview control; panel the holder whose face shows behind
  // a sprite, as the system draws it over what lies behind it.
  TPreviewPane(TImage& image, QWidget& panel, TWindowOptions& options, QObject* parent = nullptr);
  ~TPreviewPane() override;

  // What the preview shows of the file, one of them (the View menu and the
  // preview's context menu).
  QAction ShowImageItem{this};
  QAction ShowSpriteItem{this};
  // The sprite's versions for QL colour mode 4 and 8; offered when --ql asks
  // for them.
  QAction ShowQl4Item{this};
  QAction ShowQl8Item{this};
  // Fitted (Ctrl+0), 1x to 8x (Ctrl+1 to Ctrl+8), one step in (Ctrl++) or
  // out (Ctrl+-); Ctrl with the mouse wheel over the preview zooms too.
  QAction ZoomFitItem{this};
  QAction ZoomItems[TImage::kMaxZoom]{QAction{this}, QAction{this}, QAction{this}, QAction{this},
                                      QAction{this}, QAction{this}, QAction{this}, QAction{this}};
  QAction ZoomInItem{this};
  QAction ZoomOutItem{this};
  // The frames the options cut the image into, outlined over the picture
  // (Ctrl+G).
  QAction FrameGridItem{this};
  // Plays the frames of what will be written as the animation runs, over
  // and over, until it is chosen again (F5), Escape is pressed or another
  // file is chosen.
  QAction PlayItem{this};
  // Picks the colour key (--transparent) from the image with the mouse.
  QAction PickKeyItem{this};

  // Shows the file (its full path); an empty path changes nothing.
  void Show(const QString& path);
  // Shows nothing any more.
  void Clear();
  // The file shown or being made a picture of; empty when cleared.
  const QString& Path() const { return path_; }
  // Whether a picture asked for has not come yet.
  bool Busy() const { return loader_.Busy() || viewTimer_.isActive(); }
  // Whether the frames to play are being made.
  bool AnimationBusy() const { return animator_.Busy(); }
  // Whether the size of what will be written is being worked out.
  bool MeasureBusy() const { return sizer_.Busy() || measureTimer_.isActive(); }
  // While playing: the frame shown (from 0) and their number.
  bool Playing() const { return PlayItem.isChecked() && !frames_.Frames.empty(); }
  int PlayedFrame() const { return frame_; }
  const TAnimationFrames& Frames() const { return frames_; }
  // A still sprite's frames are played this long each.
  static constexpr int kStillFrameMs = 100;

  // Starts picking the colour key from the image (showing the image).
  void StartPicking();

  // What the status bar says: the file (its name, the image's size, the
  // file's bytes), the view and zoom, and what the options would write.
  const QString& FileStatus() const { return fileStatus_; }
  QString ViewStatus() const;
  const QString& SpriteStatus() const { return spriteStatus_; }

 signals:
  void StatusChanged();
  // A colour was picked from the image (StartPicking), as RRGGBB, or
  // picking ended without one (empty).
  void KeyPicked(const QString& colour);

 private:
  void CreateItems();
  void OptionChanged(const QString& name);
  void ViewChange(QObject* sender);
  // again: also when the picture asked for last is the same (the file may
  // have changed).
  void RequestPicture(bool again = false);
  void PictureReady(const TPreviewPicture& made, const QString& error);
  void OfferQlViews();
  TPreviewKind Kind() const;
  TPreviewRequest Request() const;
  void ShowCells();
  void Measure();
  void PlayToggled(bool on);
  void StopPlaying();
  void NextFrame();
  void ShowStill();

  TImage& image_;
  QWidget& panel_;
  TWindowOptions& options_;
  QString path_;
  TPreviewLoader loader_{this};
  // Gathers the changes of one event into one new picture.
  QTimer viewTimer_;
  // The last picture made, for the grid and after playing.
  TPreviewPicture made_;
  QString madeError_;
  QRgb madeBackground_ = 0xFFFFFFFFu;
  // The size of what will be written, worked out off the window's thread a
  // moment after the last change.
  TBackgroundWork sizer_{this};
  QTimer measureTimer_;
  // The frames being played.
  TBackgroundWork animator_{this};
  TAnimationFrames frames_;
  int frame_ = 0;
  QTimer playTimer_;
  bool picking_ = false;
  QString fileStatus_;
  QString spriteStatus_;
  QString playStatus_;
};

}  // namespace sprconv

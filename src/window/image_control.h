// The preview control: blank until a picture is shown, then the picture
// until another one comes or the control is cleared; over a picture that
// stands for a failure, the failure's text. A picture with transparency is
// drawn over a checkerboard, fitted into the control or zoomed 1x to 8x with
// sharp pixels; the control redraws it at any size it is given.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sprconv {

class TImage : public QWidget {
  Q_OBJECT

 public:
  // Zoom levels: kFit, or 1 to kMaxZoom times the picture's own size.
  static constexpr int kFit = 0;
  static constexpr int kMaxZoom = 8;
  // The checkerboard's squares, in pixels of the control.
  static constexpr int kCheckerCell = 8;

  explicit TImage(QWidget* parent = nullptr);

  // Shows picture (8-bit RGBA, not premultiplied: QImage::Format_RGBA8888)
  // at the zoom chosen, over background where the control is not covered by
  // it. Behind the picture lies a checkerboard of background and a darker
  // shade of it (CheckerColour), so that what is transparent shows as such.
  // Fitted: a picture that fits is drawn at its own size, centred with C++'s
  // truncating division; a larger one is scaled down to fit, keeping its
  // proportions (TPictureFitter). Zoomed: each pixel becomes a square of
  // zoom x zoom, the picture centred; one larger than the control can be
  // dragged with the mouse.
  // fitted, when it is given and of the control's size, is the picture
  // fitted already (FitPicture), made off the event thread.
  void ShowPicture(const QImage& picture, QRgb background, const QImage& fitted = {});
  // Shows a finished bitmap, drawn at the control's top-left corner, and over
  // it, when failure is not empty, why there is no better picture: in black,
  // centred and wrapped to the control, with control characters and bytes
  // that are no UTF-8 escaped (EscapedText).
  void Show(const QImage& bitmap, const QString& failure = {});
  // Shows nothing again: the holder's face shows through.
  void Clear();
  // True while nothing is shown.
  bool Blank() const { return bitmap_.isNull(); }
  // The bitmap shown, of the control's size; a null image while blank;
  // without the failure's text.
  const QImage& PreviewImage() const { return bitmap_; }
  // The failure's text as it is drawn, empty when there is none.
  const QString& Failure() const { return failure_; }

  // The picture shown (8-bit RGBA); null while blank or showing a failure.
  const QImage& Picture() const { return picture_; }
  // Where the picture lies in the control, fitted or zoomed.
  QRect PicturePlacement();

  // The frame grid: rectangles in the picture's pixels, each outlined with
  // a line of kGridColour, one pixel wide, inside its edges, over the picture
  // (not part of PreviewImage). Kept until replaced; drawn while shown.
  static constexpr QRgb kGridColour = 0xFF00C0FFu;
  void SetCells(std::vector<QRect> cells);
  void SetGridShown(bool shown);
  const std::vector<QRect>& Cells() const { return cells_; }
  // The cells as drawn, in the control's pixels.
  std::vector<QRect> DrawnCells();

  // Picking a colour: while on, the cursor is a cross, a click on the
  // picture says which colour it shows there (Picked; the picture's own,
  // without the checkerboard) and ends it, as do Escape and a click beside
  // the picture (PickEnded).
  void SetPicking(bool picking);
  bool Picking() const { return picking_; }
  // Ends picking without a colour (PickEnded).
  void CancelPicking();
  // The picture's colour (RGB, with its alpha) at a point of the control;
  // none beside the picture.
  std::optional<QRgb> PictureColourAt(QPoint point);

  // kFit or 1 to kMaxZoom.
  int Zoom() const { return zoom_; }
  void SetZoom(int zoom);
  // One step larger: from fitted to 1x (2x for a picture that fits at 1x),
  // then up to kMaxZoom.
  void ZoomIn();
  // One step smaller, from 1x to fitted.
  void ZoomOut();

 signals:
  void ZoomChanged(int zoom);
  void Picked(QRgb colour);
  void PickEnded();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // With Ctrl: zooms in (away from the user) or out.
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Compose();
  // Where the zoomed picture lies, its offset kept within what shows it.
  QRect ZoomedPlacement();

  QImage picture_;
  QRgb background_ = 0xFFFFFFFFu;
  int zoom_ = kFit;
  QPoint offset_;  // of the zoomed picture from its centred place
  QPoint dragFrom_;
  QImage bitmap_;
  QString failure_;
  std::vector<QRect> cells_;
  bool gridShown_ = true;
  bool picking_ = false;
};

// The checkerboard's colour at (x, y), counted from its top-left corner:
// background in the squares where x / kCheckerCell + y / kCheckerCell is
// even, each channel times 4/5 (rounded down) in the others.
QRgb CheckerColour(QRgb background, int x, int y);
// Fills area of canvas with the checkerboard whose top-left corner lies at
// origin.
void FillChecker(QImage& canvas, const QRect& area, QPoint origin, QRgb background);

// Draws width x height pixels of 8-bit RGBA, rows top to bottom, onto canvas
// with their top-left corner at (left, top), clipped to the canvas. Each
// colour channel is blended over what the canvas holds by its alpha a:
//   out = (src * a + dst * (255 - a) + 127) / 255   (integer division)
// which is the exact blend rounded to the nearest integer; a 50% black pixel
// (alpha 128) over white gives 127.
void DrawRgba(QImage& canvas, int left, int top, int width, int height,
              std::span<const std::uint8_t> rgba);

}  // namespace sprconv

/*
 * Shows one picture in a control, fitted or at a whole-number zoom, with a cell grid, colour
 * picking and a failure text. The picture is kept as RGBA bytes, and Compose turns it, with the
 * zoom and offset, into a bitmap of the control's size; painting only copies that bitmap and draws
 * the grid or text over it. Whatever changes the picture, zoom, offset or size must therefore
 * compose again. Grid and picking both go through PicturePlacement, so they line up with what is
 * drawn. The free functions at the end paint the checker and blend RGBA pixels over it.
 */
#include "image_control.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>
#include <QWheelEvent>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "preview.h"
#include "text/utf8_text.h"

namespace sprconv {

TImage::TImage(QWidget* parent) : QWidget(parent) {
  // While blank nothing is painted, so the holder's face shows through.
  setAutoFillBackground(false);
}

// The zoom and offset outlive a change of picture. A fitted bitmap made beforehand saves the
// scaling, but is taken only if it suits the present size and format; the picture itself is kept
// for zooming, picking and resizing.
void TImage::ShowPicture(const QImage& picture, QRgb background, const QImage& fitted) {
  // This format fixes the byte order red, green, blue, alpha, which Compose and PictureColourAt
  // rely on when they read scan lines directly.
  picture_ = picture.format() == QImage::Format_RGBA8888
                 ? picture
                 : picture.convertToFormat(QImage::Format_RGBA8888);
  background_ = background;
  failure_.clear();
  if (zoom_ == kFit && fitted.size() == size() && fitted.format() == QImage::Format_RGB32) {
    bitmap_ = fitted;
    update();
    return;
  }
  Compose();
}

// Without a picture, zooming, dragging and picking find nothing to work on, and the bitmap is
// painted as given from the top left. The failure text needs a bitmap that is not null, as
// painting stops early without one.
void TImage::Show(const QImage& bitmap, const QString& failure) {
  picture_ = QImage();
  bitmap_ = bitmap.convertToFormat(QImage::Format_RGB32);
  failure_ = QString::fromStdString(EscapedText(failure.toStdString()));
  update();
}

void TImage::Clear() {
  picture_ = QImage();
  bitmap_ = QImage();
  failure_.clear();
  update();
}

// The bitmap is composed before the signal, so receivers find the new state in place. A zoom that
// clamps to the present one, such as one step past the largest, changes and emits nothing.
void TImage::SetZoom(int zoom) {
  zoom = std::clamp(zoom, kFit, kMaxZoom);
  if (zoom == zoom_) return;
  zoom_ = zoom;
  offset_ = {};
  Compose();
  emit ZoomChanged(zoom_);
}

void TImage::ZoomIn() {
  if (zoom_ != kFit)
    SetZoom(zoom_ + 1);
  else if (!picture_.isNull() && picture_.width() <= width() && picture_.height() <= height())
    SetZoom(2);  // at 1x it looks as it does fitted
  else
    SetZoom(1);
}

void TImage::ZoomOut() {
  SetZoom(zoom_ <= 1 ? kFit : zoom_ - 1);
}

// Clamps the stored offset too, so a drag past the edge does not pile up. A 100 pixel wide control
// with a picture zoomed to 300 has a slack of 100: left runs from -200 to 0, and no gap opens on
// either side.
QRect TImage::ZoomedPlacement() {
  const int w = picture_.width() * zoom_;
  const int h = picture_.height() * zoom_;
  // A side larger than the control may be moved until its edge meets the
  // control's; a smaller one stays centred.
  const int slackX = std::max(0, (w - width()) / 2);
  const int slackY = std::max(0, (h - height()) / 2);
  offset_.setX(std::clamp(offset_.x(), -slackX, slackX));
  offset_.setY(std::clamp(offset_.y(), -slackY, slackY));
  return {(width() - w) / 2 + offset_.x(), (height() - h) / 2 + offset_.y(), w, h};
}

void TImage::Compose() {
  // A bitmap given to Show stays as it is.
  if (picture_.isNull()) {
    update();
    return;
  }
  if (zoom_ == kFit) {
    bitmap_ = FitPicture(picture_, size(), background_);
    update();
    return;
  }
  QImage canvas(size(), QImage::Format_RGB32);
  canvas.fill(background_);
  const QRect placement = ZoomedPlacement();
  // Only the visible part is walked, so the work depends on the control's size, not on the zoomed
  // picture's.
  const QRect shown = placement & canvas.rect();
  // The checker starts at the picture's corner, so it moves along when the picture is dragged.
  FillChecker(canvas, shown, placement.topLeft(), background_);
  std::vector<std::uint8_t> line(static_cast<std::size_t>(std::max(shown.width(), 0)) * 4);
  for (int y = shown.top(); y <= shown.bottom(); ++y) {
    // Whole division repeats each source pixel: at zoom 3, rows 0 to 2 of the placement read
    // source row 0, and rows 3 to 5 read row 1.
    const std::uint8_t* source = picture_.constScanLine((y - placement.top()) / zoom_);
    std::uint8_t* out = line.data();
    for (int x = shown.left(); x <= shown.right(); ++x, out += 4)
      std::copy_n(source + static_cast<std::ptrdiff_t>((x - placement.left()) / zoom_) * 4, 4, out);
    DrawRgba(canvas, shown.left(), y, shown.width(), 1, line);
  }
  bitmap_ = std::move(canvas);
  update();
}

// The fitted case must agree with where FitPicture puts the picture, or the grid and the picked
// colours would be off.
QRect TImage::PicturePlacement() {
  if (picture_.isNull()) return {};
  if (zoom_ != kFit) return ZoomedPlacement();
  const QSize fitted = FittedSize(picture_.width(), picture_.height(), size());
  return {(width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
          fitted.height()};
}

void TImage::SetCells(std::vector<QRect> cells) {
  cells_ = std::move(cells);
  update();
}

void TImage::SetGridShown(bool shown) {
  gridShown_ = shown;
  update();
}

// Turns cells from picture pixels into control pixels, for the grid.
std::vector<QRect> TImage::DrawnCells() {
  std::vector<QRect> drawn;
  const QRect place = PicturePlacement();
  if (!gridShown_ || place.isEmpty() || picture_.isNull()) return drawn;
  const std::int64_t pw = picture_.width(), ph = picture_.height();
  // A picture pixel x covers the control's pixels from place.left + x * w / pw.
  const auto at = [&](std::int64_t v, std::int64_t length, std::int64_t of, int origin) {
    // Multiplied in 64 bits before dividing. With a 64 pixel wide picture shown 128 wide from 10,
    // a cell edge at 32 lands on 10 + 32 * 128 / 64 = 74.
    return origin + static_cast<int>(v * length / of);
  };
  for (const QRect& cell : cells_) {
    const int left = at(cell.left(), place.width(), pw, place.left());
    const int top = at(cell.top(), place.height(), ph, place.top());
    const int right = at(std::int64_t{cell.left()} + cell.width(), place.width(), pw, place.left());
    const int bottom =
        at(std::int64_t{cell.top()} + cell.height(), place.height(), ph, place.top());
    // The far edges are exclusive, so neighbours do not overlap; max keeps a cell at least one
    // pixel wide and high when the picture is shrunk.
    drawn.emplace_back(QPoint(left, top),
                       QPoint(std::max(left, right - 1), std::max(top, bottom - 1)));
  }
  return drawn;
}

// Emits nothing; callers that end a pick emit PickEnded themselves. The focus is taken so that
// Escape arrives here.
void TImage::SetPicking(bool picking) {
  if (picking == picking_) return;
  picking_ = picking;
  if (picking_) {
    setCursor(Qt::CrossCursor);
    setFocus(Qt::OtherFocusReason);
  } else {
    unsetCursor();
  }
}

// The reverse of the grid's mapping. A point outside the placement, or an empty placement, returns
// before the divisions. The colour keeps its alpha.
std::optional<QRgb> TImage::PictureColourAt(QPoint point) {
  const QRect place = PicturePlacement();
  if (!place.contains(point) || picture_.isNull()) return std::nullopt;
  const auto x =
      static_cast<int>(std::int64_t{point.x() - place.left()} * picture_.width() / place.width());
  const auto y =
      static_cast<int>(std::int64_t{point.y() - place.top()} * picture_.height() / place.height());
  const std::uint8_t* p = picture_.constScanLine(y) + std::ptrdiff_t{x} * 4;
  return qRgba(p[0], p[1], p[2], p[3]);
}

void TImage::CancelPicking() {
  if (!picking_) return;
  SetPicking(false);
  emit PickEnded();
}

void TImage::keyPressEvent(QKeyEvent* event) {
  if (picking_ && event->key() == Qt::Key_Escape) {
    CancelPicking();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TImage::paintEvent(QPaintEvent* /*event*/) {
  if (bitmap_.isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, bitmap_);
  if (failure_.isEmpty()) {
    painter.setPen(QColor::fromRgb(kGridColour));
    painter.setBrush(Qt::NoBrush);
    // A one pixel pen draws a rectangle one pixel larger than its size, so one is taken off to
    // stay within the cell.
    for (const QRect& cell : DrawnCells())
      painter.drawRect(QRect(cell.topLeft(), cell.size() - QSize(1, 1)));
    return;
  }
  // Black on the white picture of a failure; a long word (a path) is broken
  // where it must be.
  constexpr int kMargin = 6;
  QTextOption layout(Qt::AlignCenter);
  layout.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  painter.setPen(Qt::black);
  painter.drawText(QRectF(rect().adjusted(kMargin, kMargin, -kMargin, -kMargin)), failure_, layout);
}

void TImage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!picture_.isNull()) {
    Compose();
  } else if (!bitmap_.isNull() && !failure_.isEmpty()) {
    // A failure's white bitmap grows with the control.
    QImage grown(size(), QImage::Format_RGB32);
    grown.fill(Qt::white);
    bitmap_ = std::move(grown);
  }
}

void TImage::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier) || event->angleDelta().y() == 0) {
    QWidget::wheelEvent(event);
    return;
  }
  // One step for each wheel event, however large its angle.
  if (event->angleDelta().y() > 0)
    ZoomIn();
  else
    ZoomOut();
  event->accept();
}

void TImage::mousePressEvent(QMouseEvent* event) {
  if (picking_ && event->button() == Qt::LeftButton) {
    const std::optional<QRgb> colour = PictureColourAt(event->position().toPoint());
    // Picking ends before the signals go out, and Picked comes before PickEnded. A click beside
    // the picture ends it without a colour.
    SetPicking(false);
    if (colour) emit Picked(*colour);
    emit PickEnded();
    return;
  }
  if (event->button() == Qt::LeftButton) dragFrom_ = event->position().toPoint();
  QWidget::mousePressEvent(event);
}

void TImage::mouseMoveEvent(QMouseEvent* event) {
  if (picking_) return;
  if (!(event->buttons() & Qt::LeftButton) || zoom_ == kFit || picture_.isNull()) return;
  const QPoint at = event->position().toPoint();
  // Adds the way since the last move; Compose then clamps the offset.
  offset_ += at - dragFrom_;
  dragFrom_ = at;
  Compose();
}

// Even cells take the background made opaque, odd ones four fifths of it: 200 becomes 160.
// Negative coordinates would round towards zero and double the cell at the origin.
QRgb CheckerColour(QRgb background, int x, int y) {
  if ((x / TImage::kCheckerCell + y / TImage::kCheckerCell) % 2 == 0)
    return background | 0xFF000000u;
  return qRgb(qRed(background) * 4 / 5, qGreen(background) * 4 / 5, qBlue(background) * 4 / 5);
}

// Writes whole 32-bit pixels without checking the format, so the canvas must be RGB32 or ARGB32.
void FillChecker(QImage& canvas, const QRect& area, QPoint origin, QRgb background) {
  const QRect shown = area & canvas.rect();
  for (int y = shown.top(); y <= shown.bottom(); ++y) {
    auto* out = reinterpret_cast<QRgb*>(canvas.scanLine(y));
    for (int x = shown.left(); x <= shown.right(); ++x)
      out[x] = CheckerColour(background, x - origin.x(), y - origin.y());
  }
}

// Blends tightly packed rows of RGBA, alpha not multiplied in, onto the canvas. Pixels it writes
// are opaque.
void DrawRgba(QImage& canvas, int left, int top, int width, int height,
              std::span<const std::uint8_t> rgba) {
  if (canvas.format() != QImage::Format_RGB32 && canvas.format() != QImage::Format_ARGB32)
    throw std::invalid_argument("the canvas must hold 32-bit pixels");
  if (width < 0 || height < 0 ||
      rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    throw std::invalid_argument("fewer pixels than the picture's size");
  // The part of the picture that lands on the canvas.
  const int x0 = std::max(0, -left);
  const int y0 = std::max(0, -top);
  const int x1 = std::min(width, canvas.width() - left);
  const int y1 = std::min(height, canvas.height() - top);
  if (x0 >= x1 || y0 >= y1) return;
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* src =
        rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x0)) *
                          4;
    auto* dst = reinterpret_cast<QRgb*>(canvas.scanLine(top + y)) + left + x0;
    for (int x = x0; x < x1; ++x, src += 4, ++dst) {
      const unsigned a = src[3];
      if (a == 255) {
        *dst = qRgb(src[0], src[1], src[2]);
      } else if (a != 0) {
        // Adding 127 rounds to the nearest: 10 over 0 at alpha 100 gives 1127 / 255 = 4, where
        // plain division would give 3.
        const auto blend = [a](unsigned s, unsigned d) {
          return static_cast<int>((s * a + d * (255 - a) + 127) / 255);
        };
        const QRgb old = *dst;
        *dst = qRgb(blend(src[0], static_cast<unsigned>(qRed(old))),
                    blend(src[1], static_cast<unsigned>(qGreen(old))),
                    blend(src[2], static_cast<unsigned>(qBlue(old))));
      }
    }
  }
}

}  // namespace sprconv

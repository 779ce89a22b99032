// TImage on a widget that paints the picture's pixels.
#include "vclimage.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "vclqt.h"

/// The image's widget: paints the picture in its middle.
class TImageWidget : public QWidget {
 public:
  TImageWidget() = default;
  TImage* image = nullptr;
  QImage picture;

 protected:
  // The picture is centred: a 100x60 picture in a 200x100 widget is drawn at (50, 20). A picture
  // larger than the widget gets a negative offset and is cut off on both sides.
  void paintEvent(QPaintEvent*) override {
    if (picture.isNull()) return;
    QPainter painter(this);
    painter.drawImage((width() - picture.width()) / 2, (height() - picture.height()) / 2, picture);
  }
};

static TImageWidget* NewImageWidget() {
  vclqt::EnsureApplication();
  return new TImageWidget();
}

TImage::TImage(TComponent* owner) : TControl(owner, vclqt::Native(NewImageWidget())) {
  Clean();
  // The back pointer ties the widget to its control; the destructor clears it again before the
  // control goes away.
  if (auto* widget = static_cast<TImageWidget*>(vclqt::Widget(GetNative()))) widget->image = this;
}

TImage::~TImage() {
  if (auto* widget = static_cast<TImageWidget*>(vclqt::Widget(GetNative()))) widget->image = nullptr;
  Clean();
}

void TImage::PictureChanged() {
  auto* widget = static_cast<TImageWidget*>(vclqt::Widget(GetNative()));
  if (!widget) return;
  if (pixels.empty()) {
    widget->picture = QImage();
  } else {
    // A copy of the pixels: the control's own vector may change while Qt still paints.
    QImage picture(picturewidth, pictureheight, QImage::Format_ARGB32);
    for (int y = 0; y < pictureheight; y++) {
      auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
      for (int x = 0; x < picturewidth; x++)
        row[x] = pixels[static_cast<size_t>(y) * static_cast<size_t>(picturewidth) + static_cast<size_t>(x)];
    }
    widget->picture = picture;
  }
  // update() only schedules a paint; Repaint below paints at once.
  widget->update();
}

void TImage::Repaint() {
  if (QWidget* widget = vclqt::Widget(GetNative())) widget->repaint();
}

bool TImage::HandleNativeEvent(TNativeEvent* event) { return TControl::HandleNativeEvent(event); }

// TImage: a control that shows one picture (for example one of a TImageList).
#pragma once

#include <cstdint>
#include <vector>

#include "vclcontrol.h"

/// Shows a picture, centred in the control. A change of the picture shows at the next paint
/// of the window; Repaint paints it at once. OnClick runs on a click.
class TImage : public TControl {
 public:
  explicit TImage(TComponent* owner);
  ~TImage() override;

  /// Takes a picture of `width` x `height` pixels (0xAARRGGBB, row by row); `index` tells
  /// which picture of a list it is (-1 for none), for GetImageIndex. A pixel count that does
  /// not fit the size clears the picture.
  void SetPicture(int width, int height, const std::vector<std::uint32_t>& pixels, int index = -1);
  /// Removes the picture.
  void ClearPicture();
  bool HasPicture() const { return !pixels.empty(); }
  int GetPictureWidth() const { return picturewidth; }
  int GetPictureHeight() const { return pictureheight; }
  /// The list index of the picture shown, -1 when none or not from a list.
  int GetImageIndex() const { return imageindex; }
  /// Paints the control now rather than at the next paint of the window.
  void Repaint();

 protected:
  /// Events of the widget the control answers itself (an implementation's own notifications).
  bool HandleNativeEvent(TNativeEvent* event) override;

 private:
  friend class TImageWidget;
  void Clean();
  /// The picture changed: the widget shows it with its next paint (each implementation's own).
  void PictureChanged();

  int picturewidth;
  int pictureheight;
  std::vector<std::uint32_t> pixels;
  int imageindex;
};

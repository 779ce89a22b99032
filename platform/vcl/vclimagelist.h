// TImageList: a list of pictures of one size, handed to TImage controls by index.
#pragma once

#include <cstdint>
#include <vector>

#include "vclcomponent.h"

class TImage;

/// Pictures of `width` x `height` pixels. A picture is given as its pixels, row by row from
/// the top left, each 0xAARRGGBB.
class TImageList : public TComponent {
 public:
  explicit TImageList(TComponent* owner);
  ~TImageList() override;

  int GetWidth() const { return width; }
  int GetHeight() const { return height; }
  /// Sets the size of the pictures; only while the list is empty (false otherwise).
  bool SetSize(int newwidth, int newheight);
  int GetCount() const { return static_cast<int>(images.size()); }
  /// Appends a picture of exactly width x height pixels; its index, or -1 for a wrong size.
  int Add(const std::vector<std::uint32_t>& pixels);
  /// The pixels of picture `index`; null outside the range.
  const std::vector<std::uint32_t>* GetPixels(int index) const;
  /// Puts picture `index` into `image` (a copy: the image keeps it when the list changes);
  /// false, with the image unchanged, for a null image or an index outside the list.
  bool GetBitmap(int index, TImage* image) const;
  void Clear() { images.clear(); }

 private:
  void Clean();

  int width;
  int height;
  std::vector<std::vector<std::uint32_t>> images;
};

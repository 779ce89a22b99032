// TImageList and TImage: pictures of the list's size, copied into the image by index.
#include "vclimagelist.h"

#include <gtest/gtest.h>

#include "vclapplication.h"
#include "vclimage.h"

namespace {

// Returns a picture of `count` pixels all set to `pixel`; its length is what Add checks against
// width times height.
std::vector<std::uint32_t> Filled(int count, std::uint32_t pixel) {
  return std::vector<std::uint32_t>(static_cast<size_t>(count), pixel);
}

TEST(ImageListTest, TakesOnlyPicturesOfItsSize) {
  TImageList list(nullptr);
  // At a size of 4 by 2, Add accepts only 8-pixel pictures: 7 and 16 pixels get -1, and accepted
  // ones get the next index, 0 and then 1.
  EXPECT_TRUE(list.SetSize(4, 2));
  EXPECT_EQ(list.Add(Filled(8, 0xFFFF0000)), 0);
  EXPECT_EQ(list.Add(Filled(7, 0xFF00FF00)), -1);
  EXPECT_EQ(list.Add(Filled(16, 0xFF00FF00)), -1);
  EXPECT_EQ(list.Add(Filled(8, 0xFF00FF00)), 1);
  EXPECT_EQ(list.GetCount(), 2);
  // The size is fixed once the list holds pictures.
  EXPECT_FALSE(list.SetSize(8, 8));
  EXPECT_EQ(list.GetPixels(1)->at(0), 0xFF00FF00u);
  // GetPixels gives null for any index outside 0 to count - 1, on both sides.
  EXPECT_EQ(list.GetPixels(2), nullptr);
  EXPECT_EQ(list.GetPixels(-1), nullptr);
}

TEST(ImageListTest, TheImageKeepsACopyOfThePictureShown) {
  Application->Initialize();
  TImageList list(nullptr);
  list.SetSize(2, 2);
  list.Add(Filled(4, 0xFF000000));
  list.Add(Filled(4, 0xFFFFFFFF));
  TImage image(nullptr);
  EXPECT_FALSE(image.HasPicture());
  EXPECT_EQ(image.GetImageIndex(), -1);
  // GetBitmap copies picture 1 into the image and records its index; the failed calls that follow,
  // with index 2 or a null image, leave index 1 in place.
  EXPECT_TRUE(list.GetBitmap(1, &image));
  EXPECT_EQ(image.GetImageIndex(), 1);
  EXPECT_EQ(image.GetPictureWidth(), 2);
  EXPECT_FALSE(list.GetBitmap(2, &image));
  EXPECT_FALSE(list.GetBitmap(0, nullptr));
  EXPECT_EQ(image.GetImageIndex(), 1);
  // Clearing the list does not take the picture from the image, which holds its own copy.
  list.Clear();
  EXPECT_TRUE(image.HasPicture());
  image.Repaint();
  // A 3 by 3 size with only 4 pixels leaves the image with no picture and resets its index to -1.
  image.SetPicture(3, 3, Filled(4, 0));
  EXPECT_FALSE(image.HasPicture());
  EXPECT_EQ(image.GetImageIndex(), -1);
}

}  // namespace

// The picture past the renderer: where it lands in the frame, its colours
// after conversion, and the watermark over it.
#include <gtest/gtest.h>

#include <vector>

#include "capture/session/picture_convert.h"
#include "capture/session/picture_fit.h"
#include "capture/session/watermark_png.h"
#include "capture/session/watermark_stamp.h"

namespace qm::capture {
namespace {

TEST(PictureFit, PlacesThePictureAsTheSceneDid) {
  struct Case {
    std::uint32_t pw, ph;
    WideMode mode;
    PictureFit fit;
  };
  const Case cases[] = {
      // The monitor's picture scaled down whole.
      {1920, 1080, WideMode::Scale, {0, 0, 1920, 1080, 0, 0, 1280, 720}},
      // A 4:3 window: bars left and right, every edge even.
      {1024, 768, WideMode::Scale, {0, 0, 1024, 768, 160, 0, 960, 720}},
      // A small odd-sized window scaled up: its odd column is dropped.
      {241, 120, WideMode::Scale, {0, 0, 240, 120, 0, 42, 1280, 636}},
      // Crop fills the frame and cuts the overflow evenly.
      {1024, 768, WideMode::Crop, {0, 96, 1024, 576, 0, 0, 1280, 720}},
      {2560, 1080, WideMode::Crop, {320, 0, 1920, 1080, 0, 0, 1280, 720}},
      // Nothing of an empty picture.
      {0, 0, WideMode::Scale, {}},
      {1, 720, WideMode::Crop, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pw << "x" << c.ph << (c.mode == WideMode::Crop ? " crop" : " scale"));
    EXPECT_EQ(picture_fit(c.pw, c.ph, 1280, 720, c.mode), c.fit);
  }
}

// A picture of one colour: four bytes a pixel, blue first.
std::vector<std::uint8_t> solid(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> pixels(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = b;
    pixels[i + 1] = g;
    pixels[i + 2] = r;
    pixels[i + 3] = 0;  // not alpha: ignored
  }
  return pixels;
}

// Rec. 709 in the partial range, as the streams are tagged: pure red is
// luma 63 (Rec. 601 would give 81), blue difference 102, red 240; the bars
// of a picture narrower than the frame stay black.
TEST(PictureConverter, ConvertsInRec709AndKeepsTheBarsBlack) {
  PictureConverter converter(1280, 720, WideMode::Scale);
  Nv12Frame frame = Nv12Frame::black(1280, 720);
  const auto red = solid(1024, 768, 255, 0, 0);
  ASSERT_TRUE(converter.convert({red.data(), 1024, 768, 1024 * 4}, frame));
  EXPECT_NEAR(*frame.luma_at(640, 360), 63, 2);
  EXPECT_NEAR(frame.chroma_at(640, 360)[0], 102, 2);
  EXPECT_NEAR(frame.chroma_at(640, 360)[1], 240, 2);
  EXPECT_EQ(*frame.luma_at(100, 360), kNv12BlackLuma);
  EXPECT_EQ(*frame.luma_at(1200, 360), kNv12BlackLuma);
  EXPECT_EQ(frame.chroma_at(100, 360)[0], kNv12NeutralChroma);

  // A new size gets new bars: a full-frame picture leaves none.
  const auto white = solid(1920, 1080, 255, 255, 255);
  ASSERT_TRUE(converter.convert({white.data(), 1920, 1080, 1920 * 4}, frame));
  EXPECT_NEAR(*frame.luma_at(100, 360), 235, 2);
  EXPECT_NEAR(*frame.luma_at(1279, 719), 235, 2);

  const auto none = solid(1, 1, 0, 0, 0);
  EXPECT_FALSE(converter.convert({none.data(), 0, 0, 0}, frame));
  Nv12Frame other = Nv12Frame::black(640, 360);
  EXPECT_FALSE(converter.convert({white.data(), 1920, 1080, 1920 * 4}, other));
}

// The watermark sits where the scene placed it (5.1 % from the left, 1.7 %
// from the top, 8.8 % of the width wide) and changes nothing outside it.
TEST(WatermarkStamp, BlendsItsPictureIntoTheCornerOnly) {
  auto stamp = WatermarkStamp::from_png(kWatermarkPng, 1280, 720);
  ASSERT_TRUE(stamp) << stamp.error();
  EXPECT_NEAR(stamp->x(), 0.051 * 1280, 2);
  EXPECT_NEAR(stamp->y(), 0.017 * 720, 2);
  EXPECT_NEAR(stamp->width(), 0.088 * 1280, 2);
  EXPECT_NEAR(stamp->height(), 0.088 * 1280 * 60 / 160, 2);

  Nv12Frame frame = Nv12Frame::black(1280, 720);
  stamp->apply(frame);
  std::size_t changed_inside = 0, changed_outside = 0;
  for (std::uint32_t y = 0; y < 720; ++y)
    for (std::uint32_t x = 0; x < 1280; ++x) {
      const bool inside = x >= stamp->x() && x < stamp->x() + stamp->width() && y >= stamp->y() &&
                          y < stamp->y() + stamp->height();
      if (*frame.luma_at(x, y) != kNv12BlackLuma) ++(inside ? changed_inside : changed_outside);
    }
  EXPECT_GT(changed_inside, std::size_t{stamp->width()} * stamp->height() / 20);
  EXPECT_EQ(changed_outside, 0u);

  const std::vector<std::uint8_t> broken(64, 0x42);
  EXPECT_FALSE(WatermarkStamp::from_png(broken, 1280, 720));
  EXPECT_FALSE(WatermarkStamp::from_png(kWatermarkPng, 40, 20));
}

}  // namespace
}  // namespace qm::capture

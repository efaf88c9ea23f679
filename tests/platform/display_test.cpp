#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "console/machine/console.h"
#include "console/machine/devices.h"
#include "platform/canvas.h"
#include "platform/display.h"
#include "platform/register_map.h"

namespace {

std::vector<std::pair<uint32_t, uint16_t>> writes;

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    consolePowerOn(ConsoleConfig{});
    writes.clear();
    consoleHooks().onRegisterWrite = [](uint32_t offset, uint16_t value) { writes.emplace_back(offset, value); };
    ASSERT_TRUE(openDisplay());
  }
  void TearDown() override { closeDisplay(); }
};

uint16_t* mappedFrame(int index) {
  return reinterpret_cast<uint16_t*>(consolePhysical(kFramebufferPhysical[index], kFrameBytes));
}

TEST_F(DisplayTest, SetUpWritesTheDisplayRegistersInOrder) {
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[0], std::make_pair(regs::kClockEnableExtra, uint16_t{0xFFFF}));
  EXPECT_EQ(writes[1].first, regs::kClockEnable);
  EXPECT_TRUE(writes[1].second & 0x0400);
  EXPECT_EQ(writes[2], std::make_pair(regs::kLayerPitch, uint16_t{640}));
  EXPECT_EQ(writes[3], std::make_pair(regs::kLayerFormat, uint16_t{0x04AB}));
}

TEST_F(DisplayTest, FlipsAlternateTheBuffersAndWriteTheShownAddress) {
  EXPECT_EQ(backBuffer(), mappedFrame(1)) << "framebuffer 1 is drawn first";
  for (int flip = 0; flip < 3; ++flip) {
    int shown = flip % 2 == 0 ? 1 : 0;
    uint32_t address = kFramebufferPhysical[shown];
    uint16_t high = static_cast<uint16_t>(address >> 16), low = static_cast<uint16_t>(address);
    writes.clear();
    flipPages();
    const std::vector<std::pair<uint32_t, uint16_t>> expected = {
        {regs::kShownAddrHigh1, high}, {regs::kShownAddrLow1, low},
        {regs::kShownAddrLow2, low},   {regs::kShownAddrHigh2, high}};
    EXPECT_EQ(writes, expected) << "flip " << flip;
    EXPECT_EQ(consoleShownAddress(), address);
    EXPECT_EQ(backBuffer(), mappedFrame(1 - shown));
  }
}

TEST_F(DisplayTest, PresentCopiesTheViewAndNeverTheMargins) {
  uint16_t* canvas = canvasPixels();
  for (int y = 0; y < kCanvasHeight; ++y)
    for (int x = 0; x < kCanvasWidth; ++x) {
      bool inView = x >= 64 && x < 384 && y >= 64 && y < 304;
      canvas[y * kCanvasWidth + x] = inView ? static_cast<uint16_t>((x - 64) ^ ((y - 64) << 6)) : 0xF800;
    }
  presentCanvas();
  const uint16_t* frame = backBuffer();
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x)
      ASSERT_EQ(frame[y * kFrameWidth + x], static_cast<uint16_t>(x ^ (y << 6))) << x << "," << y;
}

TEST(DisplayFailure, AMissingDeviceGivesOneClearLine) {
  const char* const devices[] = {"/dev/fb0", "/dev/fb1", "/dev/mem"};
  for (const char* device : devices) {
    consolePowerOn(ConsoleConfig{});
    devicesRefuse(device);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(openDisplay());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("quibbo: cannot open ") + device + ": No such device\n");
    closeDisplay();
  }
}

}  // namespace

// The window and its message pump, without a player: the design's frame and
// client area, keys reaching the loop as virtual-key codes, closing, and a
// failing handler stopping the pump.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ui/loop.h"
#include "ui/painter.h"
#include "ui/platform.h"

namespace {

class Recording final : public ui::FormEvents {
 public:
  explicit Recording(HWND window) : window_(window) {}
  void Load() override {
    log.push_back(std::string("load ") + (::IsWindowVisible(window_) ? "shown" : "hidden"));
  }
  void KeyDown(std::uint16_t key, unsigned shift) override {
    log.push_back("down " + std::to_string(key) + " shift " + std::to_string(shift));
    if (fail) throw std::runtime_error("handler failed");
  }
  void KeyUp(std::uint16_t key, unsigned shift) override {
    log.push_back("up " + std::to_string(key) + " shift " + std::to_string(shift));
  }
  void Timer(ui::TimerId) override {}
  std::vector<std::string> log;
  bool fail = false;

 private:
  HWND window_;
};

HWND game_window() {
  HWND w = ::FindWindowW(nullptr, L"Quarnel");
  DWORD pid = 0;
  if (w) ::GetWindowThreadProcessId(w, &pid);
  return pid == ::GetCurrentProcessId() ? w : nullptr;
}

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_ = ui::make_platform();
    window_ = game_window();
    ASSERT_NE(window_, nullptr);
    events_ = std::make_unique<Recording>(window_);
    painter_ = std::make_unique<ui::Painter>(controls_, platform_->canvas());
    loop_ = std::make_unique<ui::Loop>(controls_, *events_, *painter_);
    source_ = dynamic_cast<ui::EventSource*>(platform_.get());
    ASSERT_NE(source_, nullptr);
    // Nothing left over from creating the window.
    source_->pump(*loop_, 0);
  }
  void TearDown() override {
    loop_.reset();
    painter_.reset();
    platform_.reset();
  }

  std::unique_ptr<ui::Platform> platform_;
  HWND window_ = nullptr;
  ui::Controls controls_;
  std::unique_ptr<Recording> events_;
  std::unique_ptr<ui::Painter> painter_;
  std::unique_ptr<ui::Loop> loop_;
  ui::EventSource* source_ = nullptr;
};

TEST_F(Window, HasTheDesignFrameClientAreaAndTitleAndWaitsHidden) {
  EXPECT_FALSE(::IsWindowVisible(window_));
  RECT client;
  ASSERT_TRUE(::GetClientRect(window_, &client));
  EXPECT_EQ(client.right - client.left, 553);
  EXPECT_EQ(client.bottom - client.top, 374);
  POINT origin = {0, 0};
  ::ClientToScreen(window_, &origin);
  EXPECT_EQ(origin.x, 109);
  EXPECT_EQ(origin.y, 95);
  const LONG_PTR style = ::GetWindowLongPtrW(window_, GWL_STYLE);
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & WS_THICKFRAME) << "resizable";
  EXPECT_FALSE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_EQ(::GetClassLongPtrW(window_, GCLP_HBRBACKGROUND),
            reinterpret_cast<ULONG_PTR>(::GetStockObject(WHITE_BRUSH)));
}

TEST_F(Window, KeysReachTheLoopAsVirtualKeyCodesRepeatsIncluded) {
  ::PostMessageW(window_, WM_KEYDOWN, VK_RETURN, 0x001C0001);
  ::PostMessageW(window_, WM_KEYDOWN, VK_SPACE, 0x00390001);
  ::PostMessageW(window_, WM_KEYDOWN, VK_SPACE, 0x40390001);  // an auto-repeat
  ::PostMessageW(window_, WM_KEYUP, VK_SPACE, 0xC0390001);
  ::PostMessageW(window_, WM_KEYDOWN, 'A', 0x001E0001);
  EXPECT_EQ(source_->pump(*loop_, 0), ui::EventSource::Flow::go_on);
  const std::vector<std::string> expected = {"down 13 shift 0", "down 32 shift 0",
                                             "down 32 shift 0", "up 32 shift 0", "down 65 shift 0"};
  EXPECT_EQ(events_->log, expected);
}

TEST_F(Window, CloseEndsThePump) {
  ::PostMessageW(window_, WM_CLOSE, 0, 0);
  EXPECT_EQ(source_->pump(*loop_, 0), ui::EventSource::Flow::closed);
  EXPECT_TRUE(::IsWindow(window_)) << "the window goes with the platform, not before";
}

TEST_F(Window, AFailingHandlerStopsThePumpAtOnce) {
  events_->fail = true;
  ::PostMessageW(window_, WM_KEYDOWN, VK_SPACE, 0x00390001);
  ::PostMessageW(window_, WM_KEYDOWN, VK_RETURN, 0x001C0001);
  EXPECT_EQ(source_->pump(*loop_, 0), ui::EventSource::Flow::failed);
  EXPECT_EQ(loop_->error(), "handler failed");
  EXPECT_EQ(events_->log, std::vector<std::string>{"down 32 shift 0"});
}

TEST_F(Window, RunLoadsBeforeShowingAndEndsOnClose) {
  ::PostMessageW(window_, WM_CLOSE, 0, 0);
  EXPECT_EQ(ui::run_game(*platform_, *loop_), 0);
  ASSERT_FALSE(events_->log.empty());
  EXPECT_EQ(events_->log.front(), "load hidden");
  EXPECT_TRUE(::IsWindowVisible(window_));
}

}  // namespace

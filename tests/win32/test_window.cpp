// The window and its message pump, without a player: the design's frame and
// client area, keys reaching the loop as virtual-key codes, closing, and a
// failing handler stopping the pump.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win32/gdi_canvas.h"
#include "ui/loop.h"
#include "ui/painter.h"
#include "ui/platform.h"

namespace {

// Creates the real platform window and drives it with Windows messages, then looks at what reached
// the event handlers or how the window changed. In the Window fixture, posted messages wait in the
// thread's queue until pump() or run_game() takes them through ui::Loop to Recording, whose log
// keeps the calls in order. The Scale tests need no loop: they make their own platform and send
// the density change straight to the window. Both find the window by its title, so a test must
// release its platform before another one is made.
class Recording final : public ui::FormEvents {
 public:
  explicit Recording(HWND window) : window_(window) {}
  void Load() override {
    // Visibility is sampled during the call, which lets a test tell whether loading came before
    // the window was shown.
    log.push_back(std::string("load ") + (::IsWindowVisible(window_) ? "shown" : "hidden"));
  }
  void KeyDown(std::uint16_t key, unsigned shift) override {
    log.push_back("down " + std::to_string(key) + " shift " + std::to_string(shift));
    // Thrown after logging, so the key that failed still appears in the log and a test can see
    // that nothing followed it.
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

// FindWindowW searches the whole desktop, so a window with the same title in another process is
// turned away by its process id. With no match pid stays 0, which is not this process, and the
// result is null.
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
    // A second view of the object platform_ owns, not another object; it is valid only until
    // platform_ is reset.
    source_ = dynamic_cast<ui::EventSource*>(platform_.get());
    ASSERT_NE(source_, nullptr);
    // Nothing left over from creating the window.
    source_->pump(*loop_, 0);
  }
  // Users go before what they use: the loop was built on the painter, and the painter on the
  // platform's canvas. Destroying the platform last also removes the window, so the next test does
  // not find this one.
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
  // This is the client area's corner in screen coordinates; the frame and title bar lie outside
  // it, so the window's own corner is further up and left.
  EXPECT_EQ(origin.x, 109);
  EXPECT_EQ(origin.y, 95);
  const LONG_PTR style = ::GetWindowLongPtrW(window_, GWL_STYLE);
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & WS_THICKFRAME) << "resizable";
  EXPECT_FALSE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  // Stock objects are shared, so asking again for the white brush gives the same handle and
  // comparing handles is enough.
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
  // 13 is VK_RETURN, 32 is VK_SPACE and 65 is 'A'. The space appears down twice because an
  // auto-repeat, marked by bit 30 of the message's last parameter, is passed on like a first
  // press.
  const std::vector<std::string> expected = {"down 13 shift 0", "down 32 shift 0",
                                             "down 32 shift 0", "up 32 shift 0", "down 65 shift 0"};
  EXPECT_EQ(events_->log, expected);
}

TEST_F(Window, CloseEndsThePump) {
  ::PostMessageW(window_, WM_CLOSE, 0, 0);
  EXPECT_EQ(source_->pump(*loop_, 0), ui::EventSource::Flow::closed);
  // WM_CLOSE must not fall through to the default handling, which would destroy the window while
  // the platform still uses it.
  EXPECT_TRUE(::IsWindow(window_)) << "the window goes with the platform, not before";
}

TEST_F(Window, AFailingHandlerStopsThePumpAtOnce) {
  events_->fail = true;
  ::PostMessageW(window_, WM_KEYDOWN, VK_SPACE, 0x00390001);
  ::PostMessageW(window_, WM_KEYDOWN, VK_RETURN, 0x001C0001);
  EXPECT_EQ(source_->pump(*loop_, 0), ui::EventSource::Flow::failed);
  EXPECT_EQ(loop_->error(), "handler failed");
  // The return key was already queued behind the space; its absence shows that pump() stopped
  // instead of draining the queue.
  EXPECT_EQ(events_->log, std::vector<std::string>{"down 32 shift 0"});
}

TEST_F(Window, RunLoadsBeforeShowingAndEndsOnClose) {
  ::PostMessageW(window_, WM_CLOSE, 0, 0);
  // The close message is queued beforehand so that run_game() has a reason to return; without it
  // the test would not end.
  EXPECT_EQ(ui::run_game(*platform_, *loop_), 0);
  ASSERT_FALSE(events_->log.empty());
  EXPECT_EQ(events_->log.front(), "load hidden");
  // Still there after run_game() has returned, because the platform is alive until TearDown.
  EXPECT_TRUE(::IsWindowVisible(window_));
}

// The scale at start-up and after the monitor's density changes, on the
// 1920x1080 screen of scripts/test-windows.sh at 96 dpi. Expected places
// written out: the client area 553N x 374N at (109N, 95N), or where the
// system suggested the window go.
struct ScaleCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  std::optional<int> chosen;  // --scale
  UINT dpi_changed_to;        // 0: no WM_DPICHANGED
  int scale, width, height;
  int x, y;  // the client area's place; for a density change, the window's
};
// Without a choice the scale is the density over 96, rounded: 144 / 96 = 1.5 gives 2 and 120 / 96
// = 1.25 gives 1. A chosen scale ignores the density but must fit the screen: 3 * 374 = 1122 rows
// exceed 1080, so 3 drops to 2. The -1 places are markers for the edge case, not coordinates.
const ScaleCase kScaleCases[] = {
    {"desktop_96_dpi", std::nullopt, 0, 1, 553, 374, 109, 95},
    {"chosen_2", 2, 0, 2, 1106, 748, 218, 190},
    {"chosen_3_lowered_to_fit_1080_rows", 3, 0, 2, 1106, 748, 218, 190},
    {"moved_to_192_dpi", std::nullopt, 192, 2, 1106, 748, 300, 200},
    {"moved_to_144_dpi_rounds_up", std::nullopt, 144, 2, 1106, 748, 300, 200},
    {"moved_to_120_dpi_rounds_down", std::nullopt, 120, 1, 553, 374, 300, 200},
    {"chosen_1_kept_at_192_dpi", 1, 192, 1, 553, 374, 300, 200},
    {"moved_near_the_edge_moved_in", std::nullopt, 192, 2, 1106, 748, -1, -1},
};

class Scale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(Scale, ClientAreaPlaceAndCanvasScale) {
  const ScaleCase& c = GetParam();
  // The expected places and the lowering of scale 3 hold only for this screen size, so another one
  // stops the test here instead of giving misleading failures.
  ASSERT_EQ(::GetSystemMetrics(SM_CXSCREEN), 1920) << "run by scripts/test-windows.sh";
  ASSERT_EQ(::GetSystemMetrics(SM_CYSCREEN), 1080);
  ui::DisplayOptions options;
  options.scale = c.chosen;
  auto platform = ui::make_platform(options);
  HWND window = game_window();
  ASSERT_NE(window, nullptr);
  RECT before;
  ::GetWindowRect(window, &before);
  // A negative x marks the row whose window must be pushed back onto the screen; its suggested
  // corner is then (1900, 1000), which leaves most of the window outside.
  bool at_edge = c.x < 0;
  if (c.dpi_changed_to) {
    // Where the system would put the window: here, or past the bottom right.
    const int x = at_edge ? 1900 : c.x, y = at_edge ? 1000 : c.y;
    // The suggestion keeps the old outer size on purpose. Going from scale 1 to 2, a handler that
    // simply adopted this rectangle would keep a 553-pixel client area and fail the 1106 expected
    // below.
    RECT suggested = {x, y, x + (before.right - before.left), y + (before.bottom - before.top)};
    ::SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(c.dpi_changed_to, c.dpi_changed_to),
                   reinterpret_cast<LPARAM>(&suggested));
  }
  // SendMessageW returns only after the window has handled the change, so the new size can be read
  // without pumping messages.
  RECT client;
  ASSERT_TRUE(::GetClientRect(window, &client));
  EXPECT_EQ(client.right - client.left, c.width);
  EXPECT_EQ(client.bottom - client.top, c.height);
  // The canvas belongs to the platform; the cast only reaches scale(), which the general canvas
  // type is not relied on to offer.
  auto* canvas = dynamic_cast<ui::win32::GdiCanvas*>(&platform->canvas());
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->scale(), c.scale);
  RECT outer;
  ::GetWindowRect(window, &outer);
  POINT origin = {0, 0};
  ::ClientToScreen(window, &origin);
  if (at_edge) {
    // Moved in as little as needed: its right and bottom edges on the screen's.
    EXPECT_EQ(outer.right, 1920);
    EXPECT_EQ(outer.bottom, 1080);
  } else if (c.dpi_changed_to) {
    // After a density change the system's suggestion places the outer window, so its frame is
    // compared. At start-up it is the client area that has a fixed place, hence `origin` in the
    // other branch.
    EXPECT_EQ(outer.left, c.x);
    EXPECT_EQ(outer.top, c.y);
  } else {
    EXPECT_EQ(origin.x, c.x);
    EXPECT_EQ(origin.y, c.y);
  }
}

INSTANTIATE_TEST_SUITE_P(Window, Scale, ::testing::ValuesIn(kScaleCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

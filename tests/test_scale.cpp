#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "random_image.h"
#include "ui/raster.h"
#include "ui/scale.h"

namespace {

TEST(Scale, ADesktopFactorRoundsToTheNearestWholeNumberHalvesUp) {
  struct Case {
    double factor;
    int want;
  };
  for (const Case& c : std::vector<Case>{{1.0, 1},
                                         {1.25, 1},
                                         {1.4999, 1},
                                         {1.5, 2},
                                         {1.75, 2},
                                         {2.0, 2},
                                         {2.5, 3},
                                         {0.5, 1},
                                         {0.2, 1},
                                         {0.0, 1},
                                         {-2.0, 1},
                                         {40.0, 8}}) {
    EXPECT_EQ(ui::round_scale(c.factor), c.want) << c.factor;
  }
}

TEST(Scale, TheDesktopsSettingsAreReadInTheirOrder) {
  struct Case {
    const char* gdk;
    const char* qt;
    std::optional<double> dpi;
    int want;
  };
  for (const Case& c : std::vector<Case>{
           {nullptr, nullptr, std::nullopt, 1},
           {"2", nullptr, std::nullopt, 2},
           {"2", "3", 288.0, 2},       // GDK_SCALE first
           {nullptr, "1.5", 96.0, 2},  // then QT_SCALE_FACTOR, halves up
           {nullptr, nullptr, 192.0, 2},
           {nullptr, nullptr, 144.0, 2},
           {nullptr, nullptr, 120.0, 1},
           {"", "", 192.0, 2},            // empty settings are passed over
           {"two", "x", 192.0, 2},        // and so are words
           {"2px", nullptr, 96.0, 1},     // and numbers with something after them
           {"-2", "0", std::nullopt, 1},  // and numbers that are not positive
           {"1", nullptr, 192.0, 1},      // a desktop at 1x says so
       }) {
    EXPECT_EQ(ui::desktop_scale(c.gdk, c.qt, c.dpi), c.want)
        << (c.gdk ? c.gdk : "-") << " " << (c.qt ? c.qt : "-") << " " << c.dpi.value_or(0);
  }
}

TEST(Scale, TheCommandLineTakesAWholeNumberFromOneToEight) {
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(ui::parse_scale(std::to_string(n)), n);
  for (const char* bad : {"", "0", "9", "10", "1.5", "2.0", " 2", "2 ", "+2", "-1", "x", "02"}) {
    EXPECT_FALSE(ui::parse_scale(bad).has_value()) << '"' << bad << '"';
  }
}

TEST(Scale, TheWindowSitsAtTheDesignsPlaceAtTheScreensDensityAndIsLoweredToFit) {
  struct Case {
    int wanted;
    ui::Rect work, frame;
    int scale;
    ui::Rect client;
  };
  for (const Case& c : std::vector<Case>{
           {1, {0, 0, 1920, 1080}, {}, 1, {109, 95, 553, 374}},
           {2, {0, 0, 1920, 1080}, {}, 2, {218, 190, 1106, 748}},
           {3, {0, 0, 3840, 2160}, {}, 3, {327, 285, 1659, 1122}},
           // Too big for the screen: one step down at a time.
           {2, {0, 0, 1024, 768}, {}, 1, {109, 95, 553, 374}},
           {8, {0, 0, 1920, 1080}, {}, 2, {218, 190, 1106, 748}},
           // The frame counts: 748 + 30 + 4 does not fit in 780.
           {2, {0, 0, 1920, 780}, {4, 30, 4, 4}, 1, {109, 95, 553, 374}},
           // Fits, but not at its place: moved in as little as needed.
           {2, {0, 0, 1280, 800}, {}, 2, {174, 52, 1106, 748}},
           {2, {0, 0, 1280, 800}, {2, 20, 2, 2}, 2, {172, 50, 1106, 748}},
           // A work area that starts below a panel.
           {1, {0, 300, 1920, 780}, {0, 20, 0, 0}, 1, {109, 320, 553, 374}},
           // Fits exactly, frame and all: kept at 2x, in the corner.
           {2, {0, 0, 1106, 748}, {}, 2, {0, 0, 1106, 748}},
           {2, {0, 0, 1114, 782}, {4, 30, 4, 4}, 2, {4, 30, 1106, 748}},
           // Narrower and lower than the window: its frame's top left corner
           // stays on the work area.
           {1, {100, 0, 500, 300}, {4, 30, 4, 4}, 1, {104, 30, 553, 374}},
       }) {
    const ui::WindowPlace p = ui::place_window(c.wanted, c.work, c.frame);
    EXPECT_EQ(p.scale, c.scale) << c.wanted << " in " << c.work.w << "x" << c.work.h;
    EXPECT_EQ(std::vector<int>({p.client.x, p.client.y, p.client.w, p.client.h}),
              std::vector<int>({c.client.x, c.client.y, c.client.w, c.client.h}))
        << c.wanted << " in " << c.work.w << "x" << c.work.h;
  }
}

// A frame measured only once the window is shown: the client area moves,
// its size stays.
TEST(Scale, AWindowIsMovedForItsFrameToBeOnTheScreen) {
  struct Case {
    ui::Rect client, work, frame, moved;
  };
  for (const Case& c : std::vector<Case>{
           {{218, 20, 1106, 748}, {0, 0, 1366, 768}, {1, 32, 1, 1}, {218, 32, 1106, 748}},
           {{109, 95, 553, 374}, {0, 0, 1366, 768}, {1, 32, 1, 1}, {109, 95, 553, 374}},
           {{0, 0, 553, 374}, {0, 24, 800, 576}, {4, 20, 4, 4}, {4, 44, 553, 374}},
           {{600, 400, 553, 374}, {0, 0, 800, 600}, {2, 20, 2, 2}, {245, 224, 553, 374}},
       }) {
    const ui::Rect m = ui::keep_on_screen(c.client, c.work, c.frame);
    EXPECT_EQ(std::vector<int>({m.x, m.y, m.w, m.h}),
              std::vector<int>({c.moved.x, c.moved.y, c.moved.w, c.moved.h}))
        << c.client.x << "," << c.client.y;
  }
}

TEST(Scale, APlayersScaleThatIsLoweredIsSaid) {
  EXPECT_EQ(ui::scale_note(4, 1).value_or(""),
            "--scale 4 does not fit on the screen; using --scale 1");
  EXPECT_EQ(ui::scale_note(8, 5).value_or(""),
            "--scale 8 does not fit on the screen; using --scale 5");
  EXPECT_FALSE(ui::scale_note(2, 2).has_value());
  EXPECT_FALSE(ui::scale_note(std::nullopt, 1).has_value());
}

// Every pixel of the block becomes an n x n block of its colour; nothing
// outside the block is touched.
TEST(Enlarge, MakesEveryPixelOfTheBlockAnNByNBlockAndTouchesNothingElse) {
  const ui::Image32 src = random_image(23, 17, 7);
  for (int n : {1, 2, 3, 4, 5}) {
    const ui::Rect r = {3, 4, 11, 9};
    ui::Image32 dst(23 * n + 5, 17 * n + 2, ui::rgb(1, 2, 3));
    ui::Enlarge(src.pixels.data(), src.width, dst.pixels.data(), dst.width, r, n);
    int wrong = 0;
    for (int y = 0; y < dst.height; ++y) {
      for (int x = 0; x < dst.width; ++x) {
        const bool inside = x >= r.x * n && x < r.right() * n && y >= r.y * n && y < r.bottom() * n;
        const ui::Pixel want = inside ? src.at(x / n, y / n) : ui::rgb(1, 2, 3);
        wrong += dst.at(x, y) != want;
      }
    }
    EXPECT_EQ(wrong, 0) << "n = " << n;
  }
}

}  // namespace

// Quarnel: creates the window and runs its event thread.
#include <chrono>
#include <exception>

#include "game/form1.h"
#include "game/hiscore.h"
#include "os/os.h"
#include "text/messages.h"
#include "ui/controls.h"
#include "ui/loop.h"
#include "ui/options.h"
#include "ui/painter.h"
#include "ui/platform.h"
#include "ui/tick_log.h"

namespace {

// The one source of time for the strikes: Form1 gets it by reference, so it must stay alive as
// long as the form does. It is declared before the form in main and so is destroyed after it.
class SystemClock final : public game::Clock {
 public:
  std::uint64_t time_of_day_ns() override {
    // Counts from the clock's epoch, not from midnight. As a seed that is enough, since
    // strike_draw mixes the whole 64-bit value before taking its top 53 bits.
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
  }
};

}  // namespace

int main(int argc, char** argv) {
  msg::set_language(os::language_tag());
  const ui::CommandLine command = ui::read_command_line(argc, argv);
  if (command.exit_code) {
    os::show_text(command.text, *command.exit_code != 0);
    return *command.exit_code;
  }
  std::unique_ptr<ui::Platform> platform;
  try {
    platform = ui::make_platform({command.options.scale});
  } catch (const std::exception& e) {
    ui::report_startup_error(e.what());
    return 1;
  }
  if (platform->makes_hiscore_file()) {
    try {
      game::create_hiscore();
    } catch (const game::HiscoreError& e) {
      platform->report_error(e.what());
      return 1;
    }
  }
  ui::Controls controls;
  ui::Painter painter(controls, platform->canvas());
  ui::Stage stage(controls, painter);
  const auto tick_log = ui::TickLog::from_environment(stage, controls, platform->clock());
  ui::FrameDrawer& drawer = tick_log ? static_cast<ui::FrameDrawer&>(*tick_log) : stage;
  SystemClock clock;
  game::Form1 form(controls, drawer, platform->sound(), platform->pictures(), clock);
  ui::Loop loop(controls, form, painter);
  loop.observe(tick_log.get());
  return ui::run_game(*platform, loop);
}

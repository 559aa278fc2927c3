// The high-score reader on any bytes: a whole number from 0 up, or a
// HiscoreError whose message names the file, is short and is clean text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "check_text.h"
#include "game/hiscore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const bool cut : {false, true}) {
    try {
      const game::Score v = game::parse_hiscore(text, "saitoku.dat", cut);
      if (v < 0) std::abort();
      // What a save writes reads back as the same number.
      if (game::parse_hiscore(std::to_string(v) + "\n", "saitoku.dat") != v) std::abort();
    } catch (const game::HiscoreError& e) {
      const std::string what = e.what();
      if (std::strlen(e.what()) != what.size()) std::abort();
      if (what.rfind("saitoku.dat: ", 0) != 0 || what.size() > 300) std::abort();
      if (!fuzz::is_clean_text(what)) std::abort();
    }
  }
  return 0;
}

// Replays the committed fuzz corpus and every input that ever found a fault
// through the fuzz targets' bodies, which abort on a broken invariant.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/fuzz_targets.h"
#include "tests/test_support.h"

namespace vardomel::fuzz {
namespace {

int replay(const std::string& target, void (*body)(const std::uint8_t*, std::size_t)) {
  int inputs = 0;
  for (const char* kind : {"corpus", "regressions"}) {
    std::filesystem::path dir = std::filesystem::path(SOURCE_DIR) / "fuzz" / kind / target;
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      testing::Bytes input = testing::readFile(entry.path());
      body(input.data(), input.size());
      ++inputs;
    }
  }
  return inputs;
}

TEST(FuzzReplay, CommittedInputs) {
  EXPECT_GT(replay("command_line", commandLine), 0);
  EXPECT_GT(replay("listing_items", listingItems), 0);
  EXPECT_GT(replay("short_names", shortNames), 0);
  EXPECT_GT(replay("icon_onto_page", iconOntoPage), 0);
  EXPECT_GT(replay("icon_decoder", iconDecoder), 0);
  EXPECT_GT(replay("icon_check", iconCheck), 0);
}

}  // namespace
}  // namespace vardomel::fuzz

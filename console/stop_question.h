// The key-press test before each icon, and the stop question it leads to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console_writer.h"
#include "platform/process/terminal.h"

namespace vardomel {

// The answer taken from a typed line; nullopt when the line is refused.
std::optional<std::string> parseStopAnswer(std::string_view line);

// Tests, without waiting, for a key press; on one, asks the question until
// an answer is taken. True: the answer was Y or y, and the run is to stop.
bool keyPressStopsRun(platform::Keyboard& keyboard, ConsoleWriter& console);

}  // namespace vardomel

// The main line of a run: banner, options, colours, font, grid, listing and
// the page loop, ending in the run report or the fatal error report.
#pragma once

#include <string>
#include <string_view>

#include "console/console_writer.h"

namespace vardomel {
namespace platform {
class FileSystem;
class Keyboard;
}  // namespace platform

void printBanner(ConsoleWriter& console);

// Runs the whole program on the command line text; gives the exit status.
int runVardomel(std::string_view commandLine, ConsoleWriter& console, platform::FileSystem& fs,
                platform::Keyboard& keyboard);

}  // namespace vardomel

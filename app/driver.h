// The main line of a run: banner, options, colours, font, grid, listing and
// the page loop, ending in the run report or the fatal error report.
#pragma once

#include <string>
#include <string_view>

#include "common/fatal_error.h"
#include "console/console_writer.h"

namespace vardomel {
namespace platform {
class FileSystem;
class Keyboard;
}  // namespace platform

void printBanner(ConsoleWriter& console);

// Runs the whole program on the command line text; gives the exit status.
// Memory running out anywhere ends it with the fatal error report.
int runVardomel(std::string_view commandLine, ConsoleWriter& console, platform::FileSystem& fs,
                platform::Keyboard& keyboard);

// The fatal error report, and its exit status, whatever befalls the console.
int reportFatalErrorSafely(const FatalError& error, ConsoleWriter& console, platform::Keyboard& keyboard);
int reportOutOfMemory(ConsoleWriter& console, platform::Keyboard& keyboard);

}  // namespace vardomel

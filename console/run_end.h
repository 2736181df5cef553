// The ways a run ends: the run report after the last page or a stop at the
// question, and the fatal error report on any failure no part handles.
#pragma once

#include "common/fatal_error.h"
#include "common/run_records.h"
#include "console/console_writer.h"

namespace vardomel {

class ListingReader;
class PageWriter;
namespace platform {
class Keyboard;
}

constexpr int exitNormal = 0;
constexpr int exitFatalError = 1;

void printRunReport(ConsoleWriter& console, const RunCounters& counters);

// Closes every file, deletes the temporary listing and prints the report.
// A failure on the way is thrown as a FatalError like any other.
void finishRun(ListingReader& listing, PageWriter& page, const RunCounters& counters,
               ConsoleWriter& console);

// The text of the fatal error report's main line, e.g. "Disk full in line No
// line number in module VARDOMEL at address 0003:0030".
std::string fatalErrorLine(const FatalError& error);

// Writes the report, waits for a key when the console is a terminal at both
// ends, and gives the exit status.
int reportFatalError(const FatalError& error, ConsoleWriter& console, platform::Keyboard& keyboard,
                     bool outputIsTerminal);

}  // namespace vardomel

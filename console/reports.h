// The texts that end a run: the run report, and the main line of the fatal
// error report.
#pragma once

#include <cstddef>
#include <string>

#include "common/fatal_error.h"
#include "common/run_records.h"
#include "console/console_writer.h"

namespace vardomel {

void printRunReport(ConsoleWriter& console, const RunCounters& counters);

// E.g. "Disk full in line No line number in module VARDOMEL at address
// 0003:0030".
std::string fatalErrorLine(const FatalError& error);

// The same line in a buffer of fixed size, without the heap: it must come
// out also when memory has run out. Gives its length.
inline constexpr std::size_t fatalErrorLineCapacity = 160;
std::size_t formatFatalErrorLine(const FatalError& error, char (&out)[fatalErrorLineCapacity]);

}  // namespace vardomel

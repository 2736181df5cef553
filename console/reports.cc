/*
 * Turns the run's counters into console lines and a FatalError into its one-line text. The counter
 * lines go piece by piece through ConsoleWriter, which decides where lines break; the error line
 * is formatted apart from it, into a buffer the caller supplies.
 */
#include "console/reports.h"

#include <algorithm>
#include <cstdio>

namespace vardomel {

namespace {
void printCountLine(ConsoleWriter& console, std::int32_t count, std::string_view text) {
  console.printCount(count);
  console.print(text);
  console.endLine();
}
}  // namespace

void printRunReport(ConsoleWriter& console, const RunCounters& counters) {
  // An empty piece adds no bytes, but after a line that has run past 80 columns it ends that line,
  // so the endLine that follows gives a blank one.
  console.print("");
  console.endLine();
  printCountLine(console, counters.processed, " Icons processed.");
  if (counters.defective > 0) printCountLine(console, counters.defective, " Icons Defective.");
  if (counters.repaired > 0) printCountLine(console, counters.repaired, " Icons Repaired.");
  // With 3 defective and 1 repaired the warning counts 2; with equal counts neither bell nor
  // warning comes out.
  if (counters.defective > counters.repaired) {
    console.bell();
    console.print(" **** Warning : You Have ");
    console.printCount(counters.defective - counters.repaired);
    console.print(" Defective Icons ****");
    console.endLine();
  }
  if (counters.checkedInFull) {
    printCountLine(console, counters.withErrors, " Icons with errors.");
    printCountLine(console, counters.withWarnings, " Icons with warnings.");
  }
  if (counters.repairedInFull) {
    printCountLine(console, counters.mended, " Icons repaired in full.");
    printCountLine(console, counters.notMended, " Icons not repaired.");
  }
}

std::size_t formatFatalErrorLine(const FatalError& error, char (&out)[fatalErrorLineCapacity]) {
  int length =
      std::snprintf(out, sizeof out, "%s in line No line number in module VARDOMEL at address %04X:%04X",
                    error.text.c_str(), static_cast<unsigned>(error.segment), static_cast<unsigned>(error.step));
  // snprintf returns the length the full text would have, so a line of 200 characters is given as
  // the 159 that fit before the final NUL.
  return length < 0 ? 0 : std::min(static_cast<std::size_t>(length), sizeof out - 1);
}

std::string fatalErrorLine(const FatalError& error) {
  char line[fatalErrorLineCapacity];
  return std::string(line, formatFatalErrorLine(error, line));
}

}  // namespace vardomel

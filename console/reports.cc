#include "console/reports.h"

#include <algorithm>
#include <cstdio>

namespace vardomel {

void printRunReport(ConsoleWriter& console, const RunCounters& counters) {
  console.print("");
  console.endLine();
  console.printCount(counters.processed);
  console.print(" Icons processed.");
  console.endLine();
  if (counters.defective > 0) {
    console.printCount(counters.defective);
    console.print(" Icons Defective.");
    console.endLine();
  }
  if (counters.repaired > 0) {
    console.printCount(counters.repaired);
    console.print(" Icons Repaired.");
    console.endLine();
  }
  if (counters.defective > counters.repaired) {
    console.bell();
    console.print(" **** Warning : You Have ");
    console.printCount(counters.defective - counters.repaired);
    console.print(" Defective Icons ****");
    console.endLine();
  }
  if (counters.checkedInFull) {
    console.printCount(counters.withErrors);
    console.print(" Icons with errors.");
    console.endLine();
    console.printCount(counters.withWarnings);
    console.print(" Icons with warnings.");
    console.endLine();
  }
  if (counters.repairedInFull) {
    console.printCount(counters.mended);
    console.print(" Icons repaired in full.");
    console.endLine();
    console.printCount(counters.notMended);
    console.print(" Icons not repaired.");
    console.endLine();
  }
}

std::size_t formatFatalErrorLine(const FatalError& error, char (&out)[fatalErrorLineCapacity]) {
  int length =
      std::snprintf(out, sizeof out, "%s in line No line number in module VARDOMEL at address %04X:%04X",
                    error.text.c_str(), static_cast<unsigned>(error.segment), static_cast<unsigned>(error.step));
  return length < 0 ? 0 : std::min(static_cast<std::size_t>(length), sizeof out - 1);
}

std::string fatalErrorLine(const FatalError& error) {
  char line[fatalErrorLineCapacity];
  return std::string(line, formatFatalErrorLine(error, line));
}

}  // namespace vardomel

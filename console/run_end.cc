#include "console/run_end.h"

#include <cstdio>

#include "listing/listing_reader.h"
#include "page/page_writer.h"
#include "platform/terminal.h"
#include "platform/text_file.h"

namespace vardomel {
namespace {
constexpr std::string_view lineEnd = "\r\n";
}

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
}

void finishRun(ListingReader& listing, PageWriter& page, const RunCounters& counters,
               ConsoleWriter& console) {
  listing.closeListing();
  listing.closeIcon();
  page.end();
  platform::removeFile(listing.listingName());
  printRunReport(console, counters);
}

std::string fatalErrorLine(const FatalError& error) {
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", static_cast<unsigned>(error.segment),
                static_cast<unsigned>(error.step));
  return error.text + " in " + "line " + "No line number in " + "module " + "VARDOMEL" + " at address " +
         address;
}

int reportFatalError(const FatalError& error, ConsoleWriter& console, platform::Keyboard& keyboard,
                     bool outputIsTerminal) {
  console.flush();
  std::string report(lineEnd);
  report += fatalErrorLine(error);
  report += lineEnd;
  if (keyboard.isTerminal() && outputIsTerminal) {
    report += lineEnd;
    report += "Hit any key to return to system";
    console.writeDirect(report);
    keyboard.awaitKey();
    console.writeDirect(lineEnd);
  } else {
    console.writeDirect(report);
  }
  return exitFatalError;
}

}  // namespace vardomel

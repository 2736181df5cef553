/*
 * Ends a run in one of two ways. finishRun closes the listing, the icon and the page, deletes the
 * temporary listing and prints the counters last. reportFatalError instead keeps the listing,
 * writes one message and gives the exit status. Its main line comes from formatFatalErrorLine,
 * which fatalErrorLine shares, and the whole message is put together in arrays on the stack.
 */
#include "console/run_end.h"

#include "common/text.h"

#include <algorithm>
#include <cstdio>

#include "listing/listing_reader.h"
#include "page/page_writer.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/text_file.h"

namespace vardomel {
namespace {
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
  // Only the defects left unrepaired are counted here: 3 defective and 1 repaired warn of 2, while
  // 3 and 3 ring no bell.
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
  // The listing has been closed by now, so its file is deleted only after this run has finished
  // with it.
  platform::removeTemporaryFile(listing.listingName());
  printRunReport(console, counters);
}

namespace {

// The report's main line, formed in a buffer of fixed size: it must come out
// also when memory has run out. Gives its length.
constexpr std::size_t reportLineCapacity = 160;

std::size_t formatFatalErrorLine(const FatalError& error, char (&out)[reportLineCapacity]) {
  int length = std::snprintf(out, sizeof out, "%s in line No line number in module VARDOMEL at address %04X:%04X",
                             error.text.c_str(), static_cast<unsigned>(error.segment),
                             static_cast<unsigned>(error.step));
  // snprintf returns the length the full text needed, not what it stored: a text of 200 characters
  // gives 200, cut here to the 159 that fit before the closing NUL. A negative result, an encoding
  // error, counts as an empty line.
  return length < 0 ? 0 : std::min(static_cast<std::size_t>(length), sizeof out - 1);
}

}  // namespace

std::string fatalErrorLine(const FatalError& error) {
  char line[reportLineCapacity];
  return std::string(line, formatFatalErrorLine(error, line));
}

int reportFatalError(const FatalError& error, ConsoleWriter& console, platform::Keyboard& keyboard,
                     bool outputIsTerminal) {
  // The listing stays for a look at what went wrong, also when a signal
  // ends the wait for a key.
  platform::forgetTemporaryFile();
  constexpr std::string_view keyPrompt = "Hit any key to return to system";
  char line[reportLineCapacity];
  std::size_t lineLength = formatFatalErrorLine(error, line);
  // Room for the longest case: 159 characters of line, three line ends and the prompt. add does no
  // bounds check, so a further piece needs more room here.
  char report[reportLineCapacity + 3 * lineEnd.size() + keyPrompt.size()];
  std::size_t length = 0;
  auto add = [&](std::string_view piece) {
    std::copy(piece.begin(), piece.end(), report + length);
    length += piece.size();
  };
  add(lineEnd);
  add(std::string_view(line, lineLength));
  add(lineEnd);
  bool awaitKey = keyboard.isTerminal() && outputIsTerminal;
  if (awaitKey) {
    add(lineEnd);
    add(keyPrompt);
  }
  console.writeDirect(std::string_view(report, length));
  if (awaitKey) {
    keyboard.awaitKey();
    console.writeDirect(lineEnd);
  }
  return exitFatalError;
}

}  // namespace vardomel

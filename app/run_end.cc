/*
 * Ends a run in one of two ways. The ordinary end closes the files, removes the temporary listing,
 * writes the index and the check table if there are any, and prints the report; the fatal end
 * keeps the listing and puts one error line on the console, with a wait for a key where someone
 * can answer.
 */
#include "app/run_end.h"

#include <algorithm>

#include "common/text.h"
#include "console/reports.h"
#include "platform/io/host_error.h"
#include "platform/names/file_system.h"
#include "platform/process/process.h"
#include "platform/process/temporary_file.h"

namespace vardomel {

void finishRun(ListingReader& listing, platform::ByteFile& icon, PageWriter& page, const RunCounters& counters,
               ConsoleWriter& console, platform::FileSystem& fs, CatalogueIndex* index, CheckTable* table) {
  listing.closeListing();
  icon.close();
  // After a stop at the question the page is still open here; after an exhausted listing the page
  // loop has already ended it, so end() is called a second time.
  page.end();
  // A result other than 0 is the host's error; the throw then skips the index, the table and the
  // report.
  if (int failure = platform::removeTemporaryFile(fs.access(), listing.listingName()))
    platform::throwHostError(failure, FailSegment::listing, FailStep::remove);
  if (index) index->write(counters);
  if (table) table->write();
  printRunReport(console, counters);
}

int reportedExitStatus(const RunCounters& counters) {
  // withErrors is counted on each file as a repair left it, so an icon whose errors were all
  // mended does not lead to exitIconErrors.
  return counters.checkedInFull && counters.withErrors > 0 ? exitIconErrors : exitNormal;
}

int reportFatalError(const FatalError& error, ConsoleWriter& console, platform::Keyboard& keyboard,
                     bool outputIsTerminal) {
  // The listing stays for a look at what went wrong, also when a signal
  // ends the wait for a key.
  platform::forgetTemporaryFile();
  constexpr std::string_view keyPrompt = "Hit any key to return to system";
  char line[fatalErrorLineCapacity];
  std::size_t lineLength = formatFatalErrorLine(error, line);
  // Formed and written without the heap, in one write.
  char report[fatalErrorLineCapacity + 3 * lineEnd.size() + keyPrompt.size()];
  std::size_t length = 0;
  // Does not check the room left: report is sized for the error line, three line ends and the
  // prompt, and a further piece needs a larger array.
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

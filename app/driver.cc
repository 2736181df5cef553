/*
 * Carries a run from the banner to its exit status. The option text is parsed first, since the
 * colour scheme is chosen from it, and the font is built on that scheme's background; the listing
 * is adopted before the page loop takes icons from it. A FatalError or a std::bad_alloc on that
 * path becomes an exit status here, by way of the fatal error report.
 */
#include "app/driver.h"

#include <new>
#include <vector>

#include "app/catalogue.h"
#include "app/run_end.h"
#include "app/run_options.h"
#include "common/version.h"
#include "label/label_font.h"
#include "listing/listing_reader.h"
#include "platform/names/file_system.h"
#include "platform/process/console_output.h"
#include "platform/process/terminal.h"

namespace vardomel {
namespace {
constexpr std::string_view addressIndent = "      ";
}

void printBanner(ConsoleWriter& console) {
  const std::string lines[] = {
      "",
      "Vardomel Version " + std::string(version) + " - icon catalogue and header repair",
      "Written by the Vardomel project",
      "",
      "",
      "",
      std::string(addressIndent) + "Source: the Vardomel repository, README.md",
      std::string(addressIndent) + "Manual: README.md, section \"Running it\"",
      std::string(addressIndent) + "Issues: the Vardomel issue tracker",
      "",
      "",
  };
  for (const std::string& line : lines) {
    console.print(line);
    console.endLine();
  }
}

int runVardomel(std::string_view commandLine, ConsoleWriter& console, platform::FileSystem& fs,
                platform::Keyboard& keyboard) {
  try {
    printBanner(console);
    RunOptions options = parseRunOptions(commandLine, console);
    ColourScheme scheme = chooseColourScheme(options.colourName);
    LabelFont font = LabelFont::build(scheme.background);
    ListingReader listing(fs, options);
    listing.adopt(makeListing(options, findListingName(fs), console, fs));
    // The run keeps references to options, scheme, font and listing, so these must outlive it; as
    // a temporary it is gone by the end of this statement.
    int status = CatalogueRun(options, scheme, font, console, fs, keyboard, listing).run();
    // Flushed within the try, so that a FatalError from this last step still ends in the report
    // and exitFatalError instead of status.
    console.flush();
    return status;
  } catch (const FatalError& error) {
    return reportFatalErrorSafely(error, console, keyboard);
  } catch (const std::bad_alloc&) {
    return reportOutOfMemory(console, keyboard);
  }
}

int reportFatalErrorSafely(const FatalError& error, ConsoleWriter& console, platform::Keyboard& keyboard) {
  // A console that failed cannot carry the report: standard error says so.
  if (error.segment == FailSegment::console) {
    platform::sayStandardOutputFailed(error.text);
    return exitFatalError;
  }
  // The report is written to the console too, which may fail only now; the text then said is that
  // second failure's, not the one in error.
  try {
    return reportFatalError(error, console, keyboard, platform::standardOutputIsTerminal());
  } catch (const FatalError& consoleError) {
    platform::sayStandardOutputFailed(consoleError.text);
    return exitFatalError;
  }
}

int reportOutOfMemory(ConsoleWriter& console, platform::Keyboard& keyboard) {
  // Its short text needs no memory of its own.
  return reportFatalErrorSafely(FatalError{errortext::outOfMemory, FailSegment::program, FailStep::none}, console,
                                keyboard);
}

}  // namespace vardomel

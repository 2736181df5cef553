#include "app/driver.h"

#include <new>
#include <vector>

#include "app/run_options.h"
#include "common/version.h"
#include "console/run_end.h"
#include "label/label_font.h"
#include "listing/listing_reader.h"
#include "page/grid_walker.h"
#include "page/page_format.h"
#include "page/page_writer.h"
#include "platform/file_system.h"
#include "platform/terminal.h"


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
    std::vector<std::uint8_t> backgroundRow(page::rowBytes, scheme.background);
    LabelFont font = LabelFont::build(scheme.background);
    GridLayout layout = GridLayout::compute();
    RunCounters counters;

    std::string listingName = makeListing(options, findListingName(fs), console, fs);
    ListingReader listing(fs, keyboard, console, options);
    listing.open(listingName);

    PageWriter page(fs, console);
    GridWalker walker{layout, options, scheme, font, counters, console};
    for (std::int32_t pageNumber = 1;; ++pageNumber) {
      page.begin(options.pageBaseName, pageNumber, backgroundRow);
      if (walker.fillPage(listing, page) == PageOutcome::stopped) break;
      page.end();
      if (listing.exhausted()) break;
    }
    finishRun(listing, page, counters, console);
    console.flush();
    return exitNormal;
  } catch (const FatalError& error) {
    return reportFatalErrorSafely(error, console, keyboard);
  } catch (const std::bad_alloc&) {
    return reportOutOfMemory(console, keyboard);
  }
}

int reportFatalErrorSafely(const FatalError& error, ConsoleWriter& console, platform::Keyboard& keyboard) {
  try {
    return reportFatalError(error, console, keyboard, platform::standardOutputIsTerminal());
  } catch (const FatalError&) {
    return exitFatalError;  // the console itself failed
  }
}

int reportOutOfMemory(ConsoleWriter& console, platform::Keyboard& keyboard) {
  // Its short text needs no memory of its own.
  return reportFatalErrorSafely(FatalError{errortext::outOfMemory, FailSegment::program, FailStep::none}, console,
                                keyboard);
}

}  // namespace vardomel

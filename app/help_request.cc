/*
 * Compares the raw argument words with a small fixed table, then prints the text that the match
 * selects and turns the outcome into an exit status. The two steps share no state: main hands the
 * result of the first to the second, and only when it is not none.
 */
#include "app/help_request.h"

#include <array>
#include <string>

#include "app/run_end.h"
#include "app/usage_text.h"
#include "common/fatal_error.h"
#include "common/version.h"
#include "icon/reader_verdicts.h"
#include "platform/process/console_output.h"

namespace vardomel {
namespace {

struct AskingWord {
  std::string_view word;
  HelpRequest request;
};

constexpr std::array<AskingWord, 4> askingWords{{
    {"--help", HelpRequest::usage},
    {"-h", HelpRequest::usage},
    {"/?", HelpRequest::usage},
    {"--version", HelpRequest::version},
}};

}  // namespace

HelpRequest findHelpRequest(std::span<char* const> arguments) {
  for (const char* argument : arguments) {
    for (const AskingWord& asking : askingWords) {
      // Null is tested first, since comparing a string_view with a null pointer would read through
      // it.
      if (argument != nullptr && asking.word == argument) return asking.request;
    }
  }
  return HelpRequest::none;
}

int printHelpText(HelpRequest request) {
  try {
    platform::startConsoleOutput();
    if (request == HelpRequest::version) {
      platform::writeConsole("vardomel ");
      platform::writeConsole(version);
      platform::writeConsole("\n");
      platform::writeConsole(licenceLine);
      platform::writeConsole(readersLine);
      for (const icon::ReaderBuild& build : icon::readerBuilds()) {
        std::string line = "  " + std::string(icon::readerName(build.reader));
        // Pads to 15 characters: the indent and a 6-letter name take 8, so 7 blanks follow. A
        // longer line would be cut.
        line.resize(readerColumn, ' ');
        platform::writeConsole(line + std::string(build.package) + " " + std::string(build.version) + "\n");
      }
    } else {
      platform::writeConsole(usageText);
    }
    // Drained inside the try, so that a FatalError from here still gives exit status 1.
    platform::drainConsole();
    return exitNormal;
  } catch (const FatalError& failure) {
    platform::sayStandardOutputFailed(failure.text);
    return exitFatalError;
  }
}

}  // namespace vardomel

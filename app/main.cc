// vardomel: catalogues the icon files of one directory onto bitmap pages.
#include <cstdlib>
#include <exception>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/help_request.h"
#include "app/run_end.h"
#include "app/run_options.h"
#include "platform/names/file_system.h"
#include "platform/process/console_output.h"
#include "platform/process/process.h"
#include "platform/process/terminal.h"

namespace {

vardomel::ConsoleWriter* runConsole = nullptr;
vardomel::platform::Keyboard* runKeyboard = nullptr;

// A throw that finds no memory even for its exception object ends in
// std::terminate with no exception: memory has run out, and is reported so.
[[noreturn]] void onTerminate() {
  if (!std::current_exception() && runConsole != nullptr && runKeyboard != nullptr) {
    vardomel::reportOutOfMemory(*runConsole, *runKeyboard);
    runKeyboard->restore();
    std::_Exit(vardomel::exitFatalError);
  }
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  vardomel::platform::prepareProcess();
  const std::span<char* const> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Decided before anything of a run: a question about the program starts none.
  if (vardomel::HelpRequest request = vardomel::findHelpRequest(words); request != vardomel::HelpRequest::none)
    return vardomel::printHelpText(request);
  vardomel::platform::catchEndingSignals();
  vardomel::platform::Keyboard keyboard;
  keyboard.start();
  vardomel::platform::FileSystem fs;
  vardomel::platform::startConsoleOutput();
  vardomel::ConsoleWriter console(vardomel::platform::writeConsole, vardomel::platform::drainConsole);
  runConsole = &console;
  runKeyboard = &keyboard;
  std::set_terminate(onTerminate);
  int status;
  try {
    std::vector<std::string> arguments(words.begin(), words.end());
    status = vardomel::runVardomel(vardomel::commandLineText(arguments), console, fs, keyboard);
  } catch (const std::bad_alloc&) {
    status = vardomel::reportOutOfMemory(console, keyboard);
  }
  keyboard.restore();
  return status;
}

// vardomel: catalogues the icon files of one directory onto bitmap pages.
#include <new>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/run_options.h"
#include "platform/console_output.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  vardomel::platform::prepareProcess();
  vardomel::platform::catchEndingSignals();
  vardomel::platform::Keyboard keyboard;
  keyboard.start();
  vardomel::platform::FileSystem fs;
  vardomel::platform::startConsoleOutput();
  vardomel::ConsoleWriter console(vardomel::platform::writeConsole, vardomel::platform::drainConsole);
  int status;
  try {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    status = vardomel::runVardomel(vardomel::commandLineText(arguments), console, fs, keyboard);
  } catch (const std::bad_alloc&) {
    status = vardomel::reportOutOfMemory(console, keyboard);
  }
  keyboard.restore();
  return status;
}

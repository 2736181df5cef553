// vardomel: catalogues the icon files of one directory onto bitmap pages.
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/run_options.h"
#include "platform/file_system.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  vardomel::platform::Keyboard keyboard;
  keyboard.start();
  vardomel::platform::FileSystem fs;
  vardomel::ConsoleWriter console(vardomel::platform::writeStandardOutput);
  int status = vardomel::runVardomel(vardomel::commandLineText(arguments), console, fs, keyboard);
  keyboard.restore();
  return status;
}

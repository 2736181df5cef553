/*
 * Polls the keyboard and, after a key press, repeats the stop question until parseStopAnswer
 * accepts a line; an accepted answer other than Y or y, an empty one included, lets the run go on.
 */
#include "console/stop_question.h"

#include "common/text.h"

namespace vardomel {
namespace {
constexpr std::string_view stopPrompt = "Exit Program ? (y/n) ? ";
constexpr std::string_view refusal = "Redo from start";
}  // namespace

std::optional<std::string> parseStopAnswer(std::string_view line) {
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return std::string();
  line.remove_prefix(start);
  // The front is now neither blank nor tab, so a last non-blank exists and end cannot be npos.
  // Trailing tabs stay.
  std::size_t end = line.find_last_not_of(' ');
  line = line.substr(0, end + 1);
  if (line.front() == '"') {
    std::size_t close = line.find('"', 1);
    // A missing closing quote is tolerated: "Y gives Y.
    if (close == std::string_view::npos) return std::string(line.substr(1));
    if (close + 1 != line.size()) return std::nullopt;  // text after the closing quote
    return std::string(line.substr(1, close - 1));
  }
  // Unquoted y,n is refused, but the same text in quotes has already been returned above as one
  // answer.
  if (line.find(',') != std::string_view::npos) return std::nullopt;
  return std::string(line);
}

bool keyPressStopsRun(platform::Keyboard& keyboard, ConsoleWriter& console) {
  if (!keyboard.keyPressed()) return false;
  console.print("^C");
  console.endLine();
  for (;;) {
    console.writeDirect(stopPrompt);
    std::string line = keyboard.readLine();
    // On a terminal the echo of Enter has ended the line already.
    if (!keyboard.lineEndEchoed()) console.writeDirect(lineEnd);
    console.lineRestarted();
    std::optional<std::string> answer = parseStopAnswer(line);
    if (answer) return *answer == "Y" || *answer == "y";
    console.writeDirect(lineEnd);
    console.writeDirect(refusal);
    console.writeDirect(lineEnd);
  }
}

}  // namespace vardomel

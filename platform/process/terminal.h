// Standard input and output as the program's console. On a terminal, the
// input is put into a mode in which a key press can be tested for without
// waiting, and the terminal's own settings come back on every way out.
#pragma once

#include <string>
#include <string_view>

#include "platform/io/file_access.h"

namespace vardomel::platform {

bool standardOutputIsTerminal();

// The terminal's own settings back, if the run changed them; safe in a
// signal handler.
void restoreTerminalSettings();

class Keyboard {
 public:
  // A terminal is handled only as standard input; another descriptor (a
  // test's) is read as a file or a pipe.
  explicit Keyboard(int input = 0) : input_(input) {}

  // Notes what standard input is (another file's kind through `access`: a
  // look that fails counts as no file, polled before each read); a terminal
  // is put into key mode, with its settings restored at exit and on the
  // signals that end a process.
  void start(FileAccess& access = hostFileAccess());
  void restore();

  bool isTerminal() const { return terminal_; }

  // Takes a pending key press, if there is one, without waiting. Once
  // standard input has reached its end and what was read of it is used, no
  // key is ever pressed again.
  bool keyPressed();

  // One typed line without its line end (LF or CR LF); echoed on a
  // terminal. A line of more than 4,096 bytes gives its first 4,096, and the
  // rest is left for the key tests and lines that follow, so that an input
  // without line ends is read in bounded pieces.
  std::string readLine();
  // The terminal's echo of Enter ended the line just read on the screen.
  bool lineEndEchoed() const { return lineEndEchoed_; }

  // The wait of the fatal error report: a short pause, the typed-ahead keys
  // dropped, then one key, without echo.
  void awaitKey();

 private:
  bool fillBuffer(bool wait);

  int input_;
  bool terminal_ = false;
  bool regularFile_ = false;
  bool ended_ = false;
  bool lineEndEchoed_ = false;
  // Bytes read but not used yet, from next_ on: typed ahead into a file or a
  // pipe, or the rest of an over-long answer.
  std::string buffer_;
  std::size_t next_ = 0;
};

}  // namespace vardomel::platform

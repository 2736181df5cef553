#include "platform/process/terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace vardomel::platform {
namespace {

// The terminal is only ever standard input.
constexpr int inputFd = STDIN_FILENO;
constexpr int outputFd = STDOUT_FILENO;
constexpr std::size_t readChunk = 4096;
// The longest stop answer taken as one line. A person types a few letters,
// and a terminal's own line editing holds at most 4,095 characters, so no
// typed line is cut; an input that never ends a line (/dev/zero, a file
// without line ends) costs this much per answer and no more, and what lies
// past the bound is left for the key tests and answers that follow, since
// reading on to a line end that never comes would never end.
constexpr std::size_t answerBytes = 4096;
// How far a line end is looked for: the longest answer and CR LF.
constexpr std::size_t answerReach = answerBytes + 2;
constexpr long keyWaitPauseNanoseconds = 200'000'000;

// The terminal's modes, made once at the start: its own settings and the
// three the run uses. Shared with the signal handlers, which may only set
// one of them.
enum Mode : int { ownMode, keyMode, lineMode, waitMode, modeCount };
termios modes[modeCount]{};
volatile sig_atomic_t settingsSaved = 0;
volatile sig_atomic_t currentMode = ownMode;
struct sigaction stopAction {};

// Only the foreground may change the terminal: a background process that
// tries is stopped for it.
bool inForeground() { return ::tcgetpgrp(inputFd) == ::getpgrp(); }

void applyMode(Mode mode) {
  currentMode = mode;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (settingsSaved) ::tcsetattr(inputFd, TCSANOW, &modes[mode]);
}

termios modeFrom(const termios& own, bool line, cc_t minimum) {
  termios mode = own;
  mode.c_lflag |= ECHO | ICANON;
  if (!line) {
    mode.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
    mode.c_cc[VMIN] = minimum;
    mode.c_cc[VTIME] = 0;
  }
  return mode;
}

// Ctrl-Z: the terminal's own settings while the run is stopped; the shell
// may change them meanwhile, so the mode is set again when it goes on.
void onStop(int) {
  int savedErrno = errno;
  // The mode in use is kept, to be set again.
  if (settingsSaved) ::tcsetattr(inputFd, TCSANOW, &modes[ownMode]);
  ::signal(SIGTSTP, SIG_DFL);
  ::raise(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // stopped here until continued
  ::sigaction(SIGTSTP, &stopAction, nullptr);
  errno = savedErrno;
}

// Continued in the background, the shell's settings stay until `fg`, which
// continues the run again.
void onContinue(int) {
  int savedErrno = errno;
  if (settingsSaved && inForeground()) ::tcsetattr(inputFd, TCSANOW, &modes[currentMode]);
  errno = savedErrno;
}

void restoreAtExit() { restoreTerminalSettings(); }

ssize_t readInput(int fd, char* out, std::size_t size) {
  for (;;) {
    ssize_t got = ::read(fd, out, size);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

}  // namespace

bool standardOutputIsTerminal() { return ::isatty(outputFd) == 1; }

void restoreTerminalSettings() { applyMode(ownMode); }

void Keyboard::start(FileAccess& access) {
  terminal_ = input_ == inputFd && ::isatty(inputFd) == 1;
  if (!terminal_) {
    struct stat info {};
    regularFile_ = access.status(input_, info) == 0 && S_ISREG(info.st_mode);
    return;
  }
  termios own{};
  if (::tcgetattr(inputFd, &own) != 0) {
    terminal_ = false;
    return;
  }
  modes[ownMode] = own;
  modes[keyMode] = modeFrom(own, false, 0);
  modes[lineMode] = modeFrom(own, true, 0);
  modes[waitMode] = modeFrom(own, false, 1);
  // The modes are complete before a handler may see them as saved.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  settingsSaved = 1;
  // SIGTTOU held back: a change of the terminal goes through in the background too.
  sigemptyset(&stopAction.sa_mask);
  sigaddset(&stopAction.sa_mask, SIGTTOU);
  stopAction.sa_flags = SA_RESTART;
  stopAction.sa_handler = onStop;
  struct sigaction previous {};
  // A parent that ignores Ctrl-Z for its jobs is obeyed.
  if (::sigaction(SIGTSTP, nullptr, &previous) != 0 || previous.sa_handler != SIG_IGN)
    ::sigaction(SIGTSTP, &stopAction, nullptr);
  struct sigaction continueAction = stopAction;
  continueAction.sa_handler = onContinue;
  ::sigaction(SIGCONT, &continueAction, nullptr);
  std::atexit(restoreAtExit);
  applyMode(keyMode);
}

void Keyboard::restore() { restoreTerminalSettings(); }

bool Keyboard::fillBuffer(bool wait) {
  if (ended_) return false;
  if (!wait && !regularFile_) {
    pollfd ready{input_, POLLIN, 0};
    int n;
    do n = ::poll(&ready, 1, 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
  }
  char chunk[readChunk];
  ssize_t got = readInput(input_, chunk, sizeof chunk);
  if (got <= 0) {
    // A terminal's end of input is one Ctrl-D: later lines are read anew.
    if (!terminal_ && (got == 0 || errno != EAGAIN)) ended_ = true;
    return false;
  }
  // The used bytes go first, so that the buffer never holds more than one
  // answer's reach and one chunk.
  buffer_.erase(0, next_);
  next_ = 0;
  buffer_.append(chunk, static_cast<std::size_t>(got));
  return true;
}

bool Keyboard::keyPressed() {
  // Bytes already read (typed ahead, or the rest of an over-long answer) are
  // keys, one a test.
  if (next_ < buffer_.size()) {
    ++next_;
    return true;
  }
  if (terminal_) {
    // One key stroke arrives as one read, whatever its length (arrow keys).
    char stroke[64];
    return readInput(input_, stroke, sizeof stroke) > 0;
  }
  if (!fillBuffer(false)) return false;
  ++next_;
  return true;
}

std::string Keyboard::readLine() {
  lineEndEchoed_ = false;
  if (terminal_) applyMode(lineMode);
  // Bytes held from before were echoed then, not now.
  const std::size_t held = buffer_.size() - next_;
  // A line end is looked for only in the bytes not looked at before, and
  // only within an answer's reach: each byte is looked at once.
  std::size_t searched = 0;
  std::size_t end = std::string::npos;  // the line end's place after next_
  for (;;) {
    std::size_t reach = std::min(buffer_.size() - next_, answerReach);
    const char* from = buffer_.data() + next_;
    if (const void* found = std::memchr(from + searched, '\n', reach - searched)) {
      end = static_cast<std::size_t>(static_cast<const char*>(found) - from);
      break;
    }
    searched = reach;
    if (reach == answerReach || !fillBuffer(true)) break;
  }
  // The line without its LF, or all that was reached when none came.
  std::size_t length = end == std::string::npos ? searched : end;
  std::size_t taken = end == std::string::npos ? searched : end + 1;
  std::size_t answer = length;
  if (answer > 0 && buffer_[next_ + answer - 1] == '\r') --answer;
  if (answer > answerBytes) {
    // An over-long line: its first bytes are the answer, the rest stays.
    answer = answerBytes;
    taken = answerBytes;
    end = std::string::npos;
  }
  std::string line = buffer_.substr(next_, answer);
  next_ += taken;
  if (terminal_) {
    lineEndEchoed_ = end != std::string::npos && end >= held;
    applyMode(keyMode);
  }
  return line;
}

void Keyboard::awaitKey() {
  if (!terminal_) return;
  timespec pause{0, keyWaitPauseNanoseconds};
  ::nanosleep(&pause, nullptr);
  ::tcflush(inputFd, TCIFLUSH);
  buffer_.clear();
  next_ = 0;
  applyMode(waitMode);
  char key[64];
  readInput(input_, key, sizeof key);
  applyMode(keyMode);
}

}  // namespace vardomel::platform

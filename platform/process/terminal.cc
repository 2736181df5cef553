#include "platform/process/terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace vardomel::platform {
namespace {

// The terminal is only ever standard input.
constexpr int inputFd = STDIN_FILENO;
constexpr int outputFd = STDOUT_FILENO;
constexpr std::size_t readChunk = 4096;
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

void Keyboard::start() {
  terminal_ = input_ == inputFd && ::isatty(inputFd) == 1;
  if (!terminal_) {
    struct stat info {};
    regularFile_ = ::fstat(input_, &info) == 0 && S_ISREG(info.st_mode);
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
    if (got == 0 || errno != EAGAIN) ended_ = true;
    return false;
  }
  buffer_.append(chunk, static_cast<std::size_t>(got));
  return true;
}

bool Keyboard::keyPressed() {
  if (terminal_) {
    // One key stroke arrives as one read, whatever its length (arrow keys).
    char stroke[64];
    return readInput(input_, stroke, sizeof stroke) > 0;
  }
  if (buffer_.empty() && !fillBuffer(false)) return false;
  buffer_.erase(0, 1);
  return true;
}

std::string Keyboard::readLine() {
  std::string line;
  lineEndEchoed_ = false;
  if (terminal_) {
    applyMode(lineMode);
    char chunk[readChunk];
    for (;;) {
      ssize_t got = readInput(input_, chunk, sizeof chunk);
      if (got <= 0) break;
      line.append(chunk, static_cast<std::size_t>(got));
      if (line.back() == '\n') break;
    }
    lineEndEchoed_ = !line.empty() && line.back() == '\n';
    applyMode(keyMode);
  } else {
    std::size_t end;
    while ((end = buffer_.find('\n')) == std::string::npos && fillBuffer(true)) {
    }
    if (end == std::string::npos) {
      line = std::move(buffer_);
      buffer_.clear();
    } else {
      line = buffer_.substr(0, end + 1);
      buffer_.erase(0, end + 1);
    }
  }
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void Keyboard::awaitKey() {
  if (!terminal_) return;
  timespec pause{0, keyWaitPauseNanoseconds};
  ::nanosleep(&pause, nullptr);
  ::tcflush(inputFd, TCIFLUSH);
  applyMode(waitMode);
  char key[64];
  readInput(input_, key, sizeof key);
  applyMode(keyMode);
}

}  // namespace vardomel::platform

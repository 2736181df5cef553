/*
 * Writes to standard output and reads keys and lines from standard input, which may be a terminal,
 * a file or a pipe. Keyboard::start must come first: it finds out which, and for a terminal saves
 * the settings and arms their restoration on exit and on ending signals. A terminal then rests in
 * key mode, which readLine and awaitKey leave briefly and set again. Other input passes through
 * buffer_, which fillBuffer extends and the readers consume from the front.
 */
#include "platform/terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/host_error.h"

namespace vardomel::platform {
namespace {

constexpr int inputFd = STDIN_FILENO;
constexpr int outputFd = STDOUT_FILENO;
constexpr std::size_t readChunk = 4096;
constexpr long keyWaitPauseNanoseconds = 200'000'000;

// Shared with the signal handler, which may only restore and re-raise.
termios savedSettings{};
// Set only once savedSettings is filled, so that an earlier restore does nothing instead of
// applying zeroed settings.
volatile sig_atomic_t settingsSaved = 0;

void restoreSettings() {
  if (settingsSaved) ::tcsetattr(inputFd, TCSANOW, &savedSettings);
}

// Raising the signal again under its default action lets the parent see the process ended by that
// signal, not by a normal exit.
void onEndingSignal(int signalNumber) {
  restoreSettings();
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

// Each mode is built from the saved settings, not the current ones, so changes never pile up.
// Outside line mode, a minimum of 0 makes a read return at once and 1 makes it wait for a byte.
void setMode(bool lineMode, bool echo, cc_t minimum) {
  termios mode = savedSettings;
  if (lineMode)
    mode.c_lflag |= ICANON;
  else
    mode.c_lflag &= static_cast<tcflag_t>(~ICANON);
  if (echo)
    mode.c_lflag |= ECHO;
  else
    mode.c_lflag &= static_cast<tcflag_t>(~ECHO);
  if (!lineMode) {
    mode.c_cc[VMIN] = minimum;
    mode.c_cc[VTIME] = 0;
  }
  ::tcsetattr(inputFd, TCSANOW, &mode);
}

void keyMode() { setMode(false, false, 0); }

ssize_t readInput(char* out, std::size_t size) {
  for (;;) {
    ssize_t got = ::read(inputFd, out, size);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

}  // namespace

void writeStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(outputFd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    // A write that takes nothing is reported as a full device, as trying again could loop forever.
    if (put <= 0) throwHostError(put < 0 ? errno : ENOSPC, FailSegment::console, FailStep::write);
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

bool standardOutputIsTerminal() { return ::isatty(outputFd) == 1; }

void Keyboard::start() {
  terminal_ = ::isatty(inputFd) == 1;
  if (!terminal_) {
    struct stat info {};
    regularFile_ = ::fstat(inputFd, &info) == 0 && S_ISREG(info.st_mode);
    return;
  }
  if (::tcgetattr(inputFd, &savedSettings) != 0) {
    terminal_ = false;
    return;
  }
  settingsSaved = 1;
  struct sigaction action {};
  action.sa_handler = onEndingSignal;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::sigaction(signalNumber, &action, nullptr);
  std::atexit(restoreSettings);
  keyMode();
}

void Keyboard::restore() { restoreSettings(); }

bool Keyboard::fillBuffer(bool wait) {
  if (ended_) return false;
  // A regular file never keeps a read waiting, so only other input is polled.
  if (!wait && !regularFile_) {
    pollfd ready{inputFd, POLLIN, 0};
    int n;
    do n = ::poll(&ready, 1, 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
  }
  char chunk[readChunk];
  ssize_t got = readInput(chunk, sizeof chunk);
  if (got <= 0) {
    // EAGAIN means no data yet, so it does not mark the input as ended.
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
    return readInput(stroke, sizeof stroke) > 0;
  }
  if (buffer_.empty() && !fillBuffer(false)) return false;
  buffer_.erase(0, 1);
  return true;
}

std::string Keyboard::readLine() {
  std::string line;
  if (terminal_) {
    setMode(true, true, 1);
    char chunk[readChunk];
    for (;;) {
      ssize_t got = readInput(chunk, sizeof chunk);
      if (got <= 0) break;
      line.append(chunk, static_cast<std::size_t>(got));
      // A line longer than the chunk arrives in several reads; only its LF or a failed or empty
      // read ends the loop.
      if (line.back() == '\n') break;
    }
    keyMode();
  } else {
    std::size_t end;
    while ((end = buffer_.find('\n')) == std::string::npos && fillBuffer(true)) {
    }
    // The last line may lack an LF; whatever is left is then the answer.
    if (end == std::string::npos) {
      line = std::move(buffer_);
      buffer_.clear();
    } else {
      line = buffer_.substr(0, end + 1);
      buffer_.erase(0, end + 1);
    }
  }
  // LF goes before CR, so "abc\r\n" and "abc\n" both give "abc".
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void Keyboard::awaitKey() {
  if (!terminal_) return;
  timespec pause{0, keyWaitPauseNanoseconds};
  ::nanosleep(&pause, nullptr);
  ::tcflush(inputFd, TCIFLUSH);
  // The minimum of 1 makes the read below block until a key comes.
  setMode(false, false, 1);
  char key[64];
  readInput(key, sizeof key);
  keyMode();
}

}  // namespace vardomel::platform

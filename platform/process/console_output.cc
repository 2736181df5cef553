#include "platform/process/console_output.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "common/fatal_error.h"
#include "platform/io/file_access.h"
#include "platform/io/host_error.h"
#include "platform/process/console_host.h"
#include "platform/process/process.h"

namespace vardomel::platform {
namespace {

constexpr int outputFd = STDOUT_FILENO;
constexpr std::size_t blockBytes = std::size_t{64} * 1024;
// Into anything but a file, one write takes at most this much once the
// output polls writable: a pipe that polls writable has room for it, so
// the write never waits with the signals held.
constexpr std::size_t pieceBytes = PIPE_BUF;
// Gathered bytes are written once the oldest of them is this old.
constexpr std::int64_t progressNanoseconds = 250'000'000;
constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;

// Shared with the signal handler: the bytes of [written, gathered) are
// complete and not yet written. The main line changes `written` only with
// the ending signals held, so that the handler never writes a byte twice.
char block[blockBytes];
volatile sig_atomic_t gathered = 0;
volatile sig_atomic_t written = 0;
volatile sig_atomic_t gathering = 0;
// A regular file (or a disk) takes a whole block without waiting.
volatile sig_atomic_t takesWholeBlocks = 0;
// When the oldest byte not yet written was gathered; -1: none is.
std::int64_t oldestGathered = -1;

std::int64_t monotonicNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * nanosecondsPerSecond + now.tv_nsec;
}

ssize_t writeOutput(const char* bytes, std::size_t count) { return ::write(outputFd, bytes, count); }

int pollOutput(const sigset_t* open) {
  pollfd ready{outputFd, POLLOUT, 0};
  if (open != nullptr) return ::ppoll(&ready, 1, nullptr, open);
  int n = ::poll(&ready, 1, 0);
  return n > 0 && (ready.revents & POLLOUT) == 0 ? 0 : n;
}

constexpr ConsoleHost realHost{monotonicNow, writeOutput, pollOutput};
// Read by the signal handler too; replaced only by tests, before a run.
ConsoleHost host = realHost;

std::size_t nextWriteSize(std::size_t left) { return takesWholeBlocks ? left : std::min(left, pieceBytes); }

// Waits, with the signals of `open` deliverable, until the output takes
// bytes. False: it never will (an error other than an interruption).
bool awaitWritable(const sigset_t& open) {
  for (;;) {
    int n = host.poll(&open);
    if (n > 0) return true;  // writable, or an error the write will name
    if (n < 0 && errno != EINTR) return false;
  }
}

// One piece of what is gathered, written: the one step of both the main
// line and the signal handler, so async-signal-safe. With `waitWith` it waits
// (those signals deliverable) until the output takes bytes; without, it
// takes only what the output takes now. 1: a piece went, or it may be tried
// again at once; 0: the output takes nothing now (only when not waiting);
// -1: a failure, named by errno.
int writeOnePiece(const sigset_t* waitWith) {
  auto from = static_cast<std::size_t>(written);
  std::size_t count = nextWriteSize(static_cast<std::size_t>(gathered) - from);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (!takesWholeBlocks) {
    if (waitWith != nullptr) {
      if (!awaitWritable(*waitWith)) return -1;
    } else if (host.poll(nullptr) <= 0) {
      return 0;
    }
  }
  ssize_t put = host.write(block + from, count);
  // A non-blocking output that is full: the waiting line polls again.
  if (put < 0 && (errno == EINTR || (waitWith != nullptr && errno == EAGAIN))) return 1;
  if (put == 0) errno = ENOSPC;
  if (put <= 0) return -1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  written = static_cast<sig_atomic_t>(from + static_cast<std::size_t>(put));
  return 1;
}

void writeGathered() {
  if (gathered == written) return;
  EndingSignalsHeld held;
  while (written < gathered) {
    if (writeOnePiece(&held.openSignals()) < 0) {
      int errorNumber = errno;
      gathered = 0;  // what cannot be written is not offered again
      written = 0;
      throwHostError(errorNumber, FailSegment::console, FailStep::write);
    }
  }
  gathered = 0;
  written = 0;
  oldestGathered = -1;
}

void gather(std::string_view bytes) {
  while (!bytes.empty()) {
    if (static_cast<std::size_t>(gathered) == blockBytes) writeGathered();
    auto at = static_cast<std::size_t>(gathered);
    std::size_t count = std::min(bytes.size(), blockBytes - at);
    std::memcpy(block + at, bytes.data(), count);
    // The bytes are in the block before the handler may see them counted.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gathered = static_cast<sig_atomic_t>(at + count);
    bytes.remove_prefix(count);
  }
}

}  // namespace

const ConsoleHost& realConsoleHost() { return realHost; }

void startConsoleOutputOn(const ConsoleHost& replacement, ConsoleKind kind) {
  host = replacement;
  gathering = 1;
  takesWholeBlocks = kind == ConsoleKind::file ? 1 : 0;
  gathered = 0;
  written = 0;
  oldestGathered = -1;
}

void startConsoleOutput(FileAccess& access) {
  gathering = ::isatty(outputFd) == 1 ? 0 : 1;
  struct stat info {};
  takesWholeBlocks = access.status(outputFd, info) == 0 && (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) ? 1 : 0;
}

void writeConsole(std::string_view bytes) {
  if (!gathering) {
    writeFully(hostFileAccess(), outputFd, FileAccess::sequential, bytes, FailSegment::console);
    return;
  }
  // One clock read per piece, no system call: the clock is the vDSO's.
  std::int64_t now = host.now();
  gather(bytes);
  if (oldestGathered < 0)
    oldestGathered = now;
  else if (now - oldestGathered >= progressNanoseconds)
    writeGathered();
}

void drainConsole() { writeGathered(); }

void drainConsoleOnSignal() {
  int savedErrno = errno;
  while (written < gathered)
    if (writeOnePiece(nullptr) <= 0) break;
  errno = savedErrno;
}

void sayStandardOutputFailed(std::string_view errorText) {
  // Formed without the heap: memory may be what ran out.
  constexpr std::string_view start = "vardomel: cannot write to standard output: ";
  char line[256];
  std::size_t length = 0;
  for (std::string_view piece : {start, errorText.substr(0, sizeof line - start.size() - 1), std::string_view("\n")}) {
    std::memcpy(line + length, piece.data(), piece.size());
    length += piece.size();
  }
  for (std::size_t done = 0; done < length;) {
    ssize_t put = ::write(STDERR_FILENO, line + done, length - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;  // nowhere left to say it
    done += static_cast<std::size_t>(put);
  }
}

}  // namespace vardomel::platform

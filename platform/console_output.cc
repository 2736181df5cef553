/*
 * Passes console bytes to standard output, straight through or by way of one static block shared
 * with the signal handler. startConsoleOutput picks the way, writeConsole fills the block and a
 * drain empties it. Bytes still gathered when the process ends are lost unless a drain runs first.
 */
#include "platform/console_output.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "common/fatal_error.h"
#include "platform/file_access.h"
#include "platform/process.h"

namespace vardomel::platform {
namespace {

constexpr int outputFd = STDOUT_FILENO;
constexpr std::size_t blockBytes = std::size_t{64} * 1024;

// Read by the signal handler: the bytes before `gathered` are complete.
char block[blockBytes];
volatile sig_atomic_t gathered = 0;
volatile sig_atomic_t gathering = 0;

void writeGathered() {
  if (gathered == 0) return;
  // Held back, a signal cannot write the same bytes a second time.
  EndingSignalsHeld held;
  std::size_t length = static_cast<std::size_t>(gathered);
  // Emptied before the write, so that a failed write is not repeated by a later drain.
  gathered = 0;
  writeFully(hostFileAccess(), outputFd, FileAccess::sequential, std::string_view(block, length), FailSegment::console);
}

}  // namespace

void startConsoleOutput() { gathering = ::isatty(outputFd) == 1 ? 0 : 1; }

void writeConsole(std::string_view bytes) {
  if (!gathering) {
    writeFully(hostFileAccess(), outputFd, FileAccess::sequential, bytes, FailSegment::console);
    return;
  }
  // Older bytes go first to keep the order: with 65000 gathered, a piece of 600 would pass 65536,
  // so the 65000 are written and the piece starts the block.
  if (static_cast<std::size_t>(gathered) + bytes.size() > blockBytes) writeGathered();
  if (bytes.size() >= blockBytes) {
    writeFully(hostFileAccess(), outputFd, FileAccess::sequential, bytes, FailSegment::console);
    return;
  }
  std::memcpy(block + gathered, bytes.data(), bytes.size());
  // Raised after the copy, so that the handler does not count bytes still being copied.
  gathered = static_cast<sig_atomic_t>(static_cast<std::size_t>(gathered) + bytes.size());
}

void drainConsole() { writeGathered(); }

void drainConsoleOnSignal() {
  std::size_t length = static_cast<std::size_t>(gathered);
  gathered = 0;
  for (std::size_t done = 0; done < length;) {
    ssize_t put = ::write(outputFd, block + done, length - done);
    // An interrupted write is tried again; any other failure drops the rest.
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<std::size_t>(put);
  }
}

}  // namespace vardomel::platform

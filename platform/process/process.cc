#include "platform/process/process.h"

#include <fcntl.h>
#include <limits.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/process/console_output.h"
#include "platform/process/terminal.h"

namespace vardomel::platform {
namespace {

// Each of them ends a process by default and can be caught. SIGTSTP, which
// only stops it, is the terminal's own business.
constexpr int endingSignals[] = {
    SIGINT, SIGTERM, SIGHUP,  SIGQUIT,   SIGPIPE, SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,
    SIGILL, SIGXCPU, SIGALRM, SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2, SIGTRAP, SIGSYS,
};

constexpr int largeBlockBytes = 256 * 1024;

// Read by the signal handler, which may only use async-signal-safe calls:
// one fixed slot for each kind of temporary file, no heap.
constexpr int temporaryFileKinds = 3;
char temporaryFiles[temporaryFileKinds][PATH_MAX];
volatile sig_atomic_t temporaryFileNoted[temporaryFileKinds] = {};

int slotOf(TemporaryFile which) { return static_cast<int>(which); }

void onEndingSignal(int signalNumber) {
  int savedErrno = errno;
  restoreTerminalSettings();
  // What the console gathered goes out first, whichever signal it is: a
  // SIGPIPE sent by kill to a run into a file would otherwise lose it, and a
  // closed pipe refuses it at once.
  drainConsoleOnSignal();
  for (int slot = 0; slot < temporaryFileKinds; ++slot) {
    if (temporaryFileNoted[slot]) ::unlink(temporaryFiles[slot]);
    temporaryFileNoted[slot] = 0;
  }
  // Blocked while the handler runs: delivered, by default, when it returns.
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
  errno = savedErrno;
}

sigset_t endingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signalNumber : endingSignals) sigaddset(&set, signalNumber);
  return set;
}

}  // namespace

void prepareProcess() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is this one, since those below it are open.
    int opened = ::open("/dev/null", (fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_NOCTTY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  ::signal(SIGXFSZ, SIG_IGN);
#ifdef M_MMAP_THRESHOLD
  // Large blocks (a directory's index) stay in mappings of their own and go
  // back to the host when freed; otherwise the allocator's moving threshold
  // keeps a rescanned index's old blocks in the heap, and the peak grows.
  ::mallopt(M_MMAP_THRESHOLD, largeBlockBytes);
#endif
}

void catchEndingSignals() {
  struct sigaction action {};
  action.sa_handler = onEndingSignal;
  action.sa_mask = endingSignalSet();  // one handler at a time
  // With SIGTTOU held back the terminal is restored in the background too.
  sigaddset(&action.sa_mask, SIGTTOU);
  for (int signalNumber : endingSignals) {
    struct sigaction previous {};
    // A signal the parent chose to ignore stays ignored (nohup, a shell's
    // background job).
    if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signalNumber, &action, nullptr);
  }
}

void noteTemporaryFile(const std::string& name, TemporaryFile which) {
  int slot = slotOf(which);
  if (name.size() >= sizeof temporaryFiles[slot]) return;
  std::memcpy(temporaryFiles[slot], name.c_str(), name.size() + 1);
  temporaryFileNoted[slot] = 1;
}

void forgetTemporaryFile(TemporaryFile which) { temporaryFileNoted[slotOf(which)] = 0; }

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t set = endingSignalSet();
  ::sigprocmask(SIG_BLOCK, &set, &previous_);
}

EndingSignalsHeld::~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace vardomel::platform

#include "platform/process.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/console_output.h"
#include "platform/terminal.h"

namespace vardomel::platform {
namespace {

// Each of them ends a process by default and can be caught. SIGTSTP, which
// only stops it, is the terminal's own business.
constexpr int endingSignals[] = {
    SIGINT, SIGTERM, SIGHUP,  SIGQUIT,   SIGPIPE, SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,
    SIGILL, SIGXCPU, SIGALRM, SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2, SIGTRAP, SIGSYS,
};

// Read by the signal handler, which may only use async-signal-safe calls.
char temporaryFile[PATH_MAX];
volatile sig_atomic_t temporaryFileNoted = 0;

void onEndingSignal(int signalNumber) {
  int savedErrno = errno;
  restoreTerminalSettings();
  // What the console gathered goes out first, whichever signal it is: a
  // SIGPIPE sent by kill to a run into a file would otherwise lose it, and a
  // closed pipe refuses it at once.
  drainConsoleOnSignal();
  if (temporaryFileNoted) ::unlink(temporaryFile);
  temporaryFileNoted = 0;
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

void noteTemporaryFile(const std::string& name) {
  if (name.size() >= sizeof temporaryFile) return;
  std::memcpy(temporaryFile, name.c_str(), name.size() + 1);
  temporaryFileNoted = 1;
}

void forgetTemporaryFile() { temporaryFileNoted = 0; }

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t set = endingSignalSet();
  ::sigprocmask(SIG_BLOCK, &set, &previous_);
}

EndingSignalsHeld::~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace vardomel::platform

// The host's file access, but the first write into the temporary index is
// followed by SIGTERM: a signal while the index is written.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/process/process.h"
#include "tests/forwarding_file_access.h"
#include "tests/test_support.h"

namespace vardomel::testing {

class SignallingFileAccess final : public ForwardingFileAccess {
 public:
  int createExclusive(const std::string& path, int flags) override {
    int fd = host().createExclusive(path, flags);
    if (path.find(".HTM~") != std::string::npos) index_ = fd;
    return fd;
  }
  ssize_t writeAt(int fd, const std::uint8_t* data, std::size_t count, std::int64_t offset) override {
    ssize_t written = host().writeAt(fd, data, count, offset);
    if (fd == index_) ::raise(SIGTERM);
    return written;
  }

 private:
  int index_ = -1;
};

// A run in `folder` in a child of the test, with the program's signal
// handling and the signalling access: the child's wait status.
inline int statusOfASignalledRun(const std::string& folder, const std::string& commandLine) {
  pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(2);
    platform::catchEndingSignals();
    SignallingFileAccess access;
    runInThisProcess(access, commandLine);
    ::_exit(3);  // not reached: the signal ends the child
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child ? status : -1;
}

}  // namespace vardomel::testing

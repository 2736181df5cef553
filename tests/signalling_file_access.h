// The host's file access, but the first write into the temporary index is
// followed by SIGTERM: a signal while the index is written.
#pragma once

#include <signal.h>

#include <string>

#include "tests/forwarding_file_access.h"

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

}  // namespace vardomel::testing

// The host's file access, every call passed on: a base for a test's file
// access that plays a hand at one call and leaves the others alone.
#pragma once

#include "platform/io/file_access.h"

namespace vardomel::testing {

// A subclass overrides the call it wants to bend and can still reach the real one through host().
// No state is kept here, so descriptors and DIR handles are the host's own and fit the overridden
// and the inherited calls alike.
class ForwardingFileAccess : public platform::FileAccess {
 public:
  int openExisting(const std::string& path, int flags) override { return host().openExisting(path, flags); }
  int createExclusive(const std::string& path, int flags) override { return host().createExclusive(path, flags); }
  // The host's count is returned as it is: if 10 of 16 bytes were read, the caller sees 10, with
  // no second try here.
  ssize_t readAt(int fd, std::uint8_t* out, std::size_t count, std::int64_t offset) override {
    return host().readAt(fd, out, count, offset);
  }
  ssize_t writeAt(int fd, const std::uint8_t* data, std::size_t count, std::int64_t offset) override {
    return host().writeAt(fd, data, count, offset);
  }
  int status(int fd, struct stat& info) override { return host().status(fd, info); }
  int close(int fd) override { return host().close(fd); }
  int remove(const std::string& path) override { return host().remove(path); }
  int rename(const std::string& from, const std::string& to) override { return host().rename(from, to); }
  DIR* openDirectory(const std::string& path) override { return host().openDirectory(path); }
  // The entry is the host's own, not a copy, so a subclass that alters a field alters it in place.
  dirent* readDirectory(DIR* directory) override { return host().readDirectory(directory); }
  void closeDirectory(DIR* directory) override { host().closeDirectory(directory); }
  int lockExclusive(int fd) override { return host().lockExclusive(fd); }
  int lookAt(const std::string& path, struct stat& info, bool followLink) override {
    return host().lookAt(path, info, followLink);
  }
  int lookAtEntry(int directoryFd, const std::string& name, struct stat& info, bool followLink) override {
    return host().lookAtEntry(directoryFd, name, info, followLink);
  }
  int changeMode(int fd, mode_t mode) override { return host().changeMode(fd, mode); }
  int syncData(int fd) override { return host().syncData(fd); }
  int canonicalPath(const std::string& path, std::string& canonical) override {
    return host().canonicalPath(path, canonical);
  }

 protected:
  // Each forward goes to this object and not back through `this`, so an override changes what
  // callers of the subclass see, never what the host does inside its other calls.
  static FileAccess& host() { return platform::hostFileAccess(); }
};

}  // namespace vardomel::testing

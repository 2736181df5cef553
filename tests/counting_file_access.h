// A file access that passes every call on (to the host's, or to a test's own,
// such as one that fails a chosen call) and counts it by its kind: how
// often a run opens, closes, looks and resolves, for tests of what the run
// asks the file system and of the descriptors it gives back. Looks are also
// counted per file, by its name's last component: a look at a path, at a
// directory's entry, or at a descriptor opened by a path.
#pragma once

#include <dirent.h>

#include <map>
#include <string>

#include "platform/io/file_access.h"

namespace vardomel::testing {

class CountingFileAccess final : public platform::FileAccess {
 public:
  explicit CountingFileAccess(platform::FileAccess& next = platform::hostFileAccess()) : next_(next) {}

  struct Counts {
    int opens = 0;  // descriptors the run was given: openExisting, createExclusive
    int closes = 0;
    int looks = 0;  // lookAt, lookAtEntry and status together
    int lookAts = 0;
    int lookAtEntries = 0;
    int statuses = 0;
    int canonicalPaths = 0;
    int directoryOpens = 0;  // streams the run was given
    int directoryCloses = 0;
    int reads = 0;
    int writes = 0;
    int removes = 0;
    int renames = 0;
    int locks = 0;
    int modeChanges = 0;
    int syncs = 0;
  };

  const Counts& counts() const { return counts_; }
  // Looks of every kind at the file of each name.
  int looksAt(const std::string& name) const {
    auto found = looksByName_.find(name);
    return found == looksByName_.end() ? 0 : found->second;
  }
  const std::map<std::string, int>& looksByName() const { return looksByName_; }

  int openExisting(const std::string& path, int flags) override {
    return opened(next_.openExisting(path, flags), path);
  }
  int createExclusive(const std::string& path, int flags) override {
    return opened(next_.createExclusive(path, flags), path);
  }
  ssize_t readAt(int fd, std::uint8_t* out, std::size_t count, std::int64_t offset) override {
    ++counts_.reads;
    return next_.readAt(fd, out, count, offset);
  }
  ssize_t writeAt(int fd, const std::uint8_t* data, std::size_t count, std::int64_t offset) override {
    ++counts_.writes;
    return next_.writeAt(fd, data, count, offset);
  }
  int status(int fd, struct stat& info) override {
    ++counts_.statuses;
    ++counts_.looks;
    auto opened = pathOf_.find(fd);
    ++looksByName_[opened == pathOf_.end() ? std::string() : lastComponent(opened->second)];
    return next_.status(fd, info);
  }
  int close(int fd) override {
    ++counts_.closes;
    pathOf_.erase(fd);
    return next_.close(fd);
  }
  int remove(const std::string& path) override {
    ++counts_.removes;
    return next_.remove(path);
  }
  int rename(const std::string& from, const std::string& to) override {
    ++counts_.renames;
    return next_.rename(from, to);
  }
  DIR* openDirectory(const std::string& path) override {
    DIR* directory = next_.openDirectory(path);
    if (directory == nullptr) return directory;
    ++counts_.directoryOpens;
    pathOf_[::dirfd(directory)] = path;  // its length is asked by its descriptor
    return directory;
  }
  dirent* readDirectory(DIR* directory) override { return next_.readDirectory(directory); }
  void closeDirectory(DIR* directory) override {
    ++counts_.directoryCloses;
    pathOf_.erase(::dirfd(directory));
    next_.closeDirectory(directory);
  }
  int lockExclusive(int fd) override {
    ++counts_.locks;
    return next_.lockExclusive(fd);
  }
  int lookAt(const std::string& path, struct stat& info, bool followLink) override {
    ++counts_.lookAts;
    ++counts_.looks;
    ++looksByName_[lastComponent(path)];
    return next_.lookAt(path, info, followLink);
  }
  int lookAtEntry(int directoryFd, const std::string& name, struct stat& info, bool followLink) override {
    ++counts_.lookAtEntries;
    ++counts_.looks;
    ++looksByName_[name];
    return next_.lookAtEntry(directoryFd, name, info, followLink);
  }
  int changeMode(int fd, mode_t mode) override {
    ++counts_.modeChanges;
    return next_.changeMode(fd, mode);
  }
  int syncData(int fd) override {
    ++counts_.syncs;
    return next_.syncData(fd);
  }
  int canonicalPath(const std::string& path, std::string& canonical) override {
    ++counts_.canonicalPaths;
    return next_.canonicalPath(path, canonical);
  }

 private:
  // Only a descriptor given counts as an open: a failed one has nothing to close.
  int opened(int fd, const std::string& path) {
    if (fd < 0) return fd;
    ++counts_.opens;
    pathOf_[fd] = path;
    return fd;
  }
  static std::string lastComponent(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

  platform::FileAccess& next_;
  Counts counts_;
  std::map<int, std::string> pathOf_;  // the open descriptors
  std::map<std::string, int> looksByName_;
};

}  // namespace vardomel::testing

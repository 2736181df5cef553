// The host's file access, but with one chosen call failing with a chosen
// error: the n-th call of one kind on a file whose name holds a given text
// (and, for a failure that lasts, the `times - 1` such calls after it).
// Another process's hand may be played just before each open.
#pragma once

#include <cerrno>
#include <functional>
#include <map>
#include <string>

#include "common/text.h"
#include "platform/io/file_access.h"

namespace vardomel::testing {

class FailingFileAccess final : public platform::FileAccess {
 public:
  enum class Call {
    openExisting,
    createExclusive,
    readAt,
    writeAt,
    status,
    close,
    remove,
    rename,
    openDirectory,
    readDirectory,
    lockExclusive,
    lookAt,
    lookAtEntry,
    changeMode,
    syncData,
    canonicalPath,
  };

  FailingFileAccess(Call call, std::string nameHolds, int errorNumber, int occurrence = 1, int times = 1)
      : call_(call),
        nameHolds_(foldLetters(nameHolds)),
        errorNumber_(errorNumber),
        occurrence_(occurrence),
        times_(times) {}

  // A descriptor the test opened itself, known by `name`.
  void know(int fd, const std::string& name) { names_[fd] = name; }
  bool failed() const { return seen_ >= occurrence_; }

  // Called with the name just before each open by name, as a race between
  // a look at the name and its open would have it.
  std::function<void(const std::string& path)> beforeOpen;

  int openExisting(const std::string& path, int flags) override {
    if (beforeOpen) beforeOpen(path);
    if (fails(Call::openExisting, path)) return -1;
    return noted(host().openExisting(path, flags), path);
  }
  int createExclusive(const std::string& path, int flags) override {
    if (fails(Call::createExclusive, path)) return -1;
    return noted(host().createExclusive(path, flags), path);
  }
  ssize_t readAt(int fd, std::uint8_t* out, std::size_t count, std::int64_t offset) override {
    return fails(Call::readAt, names_[fd]) ? -1 : host().readAt(fd, out, count, offset);
  }
  ssize_t writeAt(int fd, const std::uint8_t* data, std::size_t count, std::int64_t offset) override {
    return fails(Call::writeAt, names_[fd]) ? -1 : host().writeAt(fd, data, count, offset);
  }
  int status(int fd, struct stat& info) override {
    return fails(Call::status, names_[fd]) ? -1 : host().status(fd, info);
  }
  int close(int fd) override {
    std::string name = names_[fd];
    names_.erase(fd);
    if (fails(Call::close, name)) {
      host().close(fd);  // a failed close still releases the descriptor
      errno = errorNumber_;
      return -1;
    }
    return host().close(fd);
  }
  int remove(const std::string& path) override { return fails(Call::remove, path) ? -1 : host().remove(path); }
  int rename(const std::string& from, const std::string& to) override {
    return fails(Call::rename, to) ? -1 : host().rename(from, to);
  }
  DIR* openDirectory(const std::string& path) override {
    if (fails(Call::openDirectory, path)) return nullptr;
    DIR* directory = host().openDirectory(path);
    if (directory != nullptr) names_[::dirfd(directory)] = path;
    return directory;
  }
  dirent* readDirectory(DIR* directory) override {
    return fails(Call::readDirectory, names_[::dirfd(directory)]) ? nullptr : host().readDirectory(directory);
  }
  void closeDirectory(DIR* directory) override {
    names_.erase(::dirfd(directory));
    host().closeDirectory(directory);
  }
  int lockExclusive(int fd) override { return fails(Call::lockExclusive, names_[fd]) ? -1 : host().lockExclusive(fd); }
  int lookAt(const std::string& path, struct stat& info, bool followLink) override {
    return fails(Call::lookAt, path) ? -1 : host().lookAt(path, info, followLink);
  }
  int lookAtEntry(int directoryFd, const std::string& name, struct stat& info, bool followLink) override {
    return fails(Call::lookAtEntry, names_[directoryFd] + "/" + name)
               ? -1
               : host().lookAtEntry(directoryFd, name, info, followLink);
  }
  int changeMode(int fd, mode_t mode) override {
    return fails(Call::changeMode, names_[fd]) ? -1 : host().changeMode(fd, mode);
  }
  int syncData(int fd) override { return fails(Call::syncData, names_[fd]) ? -1 : host().syncData(fd); }
  int canonicalPath(const std::string& path, std::string& canonical) override {
    return fails(Call::canonicalPath, path) ? -1 : host().canonicalPath(path, canonical);
  }

 private:
  static FileAccess& host() { return platform::hostFileAccess(); }
  bool fails(Call call, const std::string& name) {
    if (call != call_ || seen_ >= occurrence_ + times_ - 1 || foldLetters(name).find(nameHolds_) == std::string::npos)
      return false;
    if (++seen_ < occurrence_) return false;
    errno = errorNumber_;
    return true;
  }
  int noted(int fd, const std::string& path) {
    if (fd >= 0) names_[fd] = path;
    return fd;
  }

  Call call_;
  std::string nameHolds_;
  int errorNumber_;
  int occurrence_;
  int times_;
  int seen_ = 0;  // matching calls so far
  std::map<int, std::string> names_;
};

}  // namespace vardomel::testing

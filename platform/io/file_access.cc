/*
 * Turns file operations into POSIX calls and adds the loops that finish partial reads and writes.
 * Calls that go through atHostPath may take paths of PATH_MAX bytes or more: it walks the leading
 * directories by descriptor and hands the call a short remainder. HostFileAccess tells a failure
 * by -1 or a null DIR with errno set, so cleanup on the way must leave errno alone. readFully,
 * writeFully and closeFile take any FileAccess and turn that errno into a thrown FatalError.
 */
#include "platform/io/file_access.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/io/host_error.h"

namespace vardomel::platform {
namespace {

constexpr mode_t newFileMode = 0666;  // narrowed by the umask

// Calls `call(directoryFd, rest)` for `path`: with the current directory and
// the whole path when the host takes it in one piece, else with a descriptor
// of its leading directories, reached in pieces each shorter than the host's
// limit, and the rest. Gives what the call gives; errno tells a failure.
template <typename Call>
int atHostPath(const std::string& path, Call call) {
  // PATH_MAX counts the closing NUL, so a path of exactly that size is already too long.
  if (path.size() < PATH_MAX) return call(AT_FDCWD, path.c_str());
  int at = AT_FDCWD;
  std::size_t start = 0;
  // The close may overwrite errno, which the caller still needs from the call before it. AT_FDCWD
  // is no real descriptor and is not closed.
  auto release = [&] {
    int savedErrno = errno;
    if (at != AT_FDCWD) ::close(at);
    errno = savedErrno;
  };
  while (path.size() - start >= PATH_MAX) {
    // The search starts where a piece, its slash included, has at most PATH_MAX - 1 bytes: with a
    // limit of 4096 and start 0, the last slash it may take is at index 4094.
    std::size_t cut = path.rfind('/', start + PATH_MAX - 2);
    // A slash before `start` belongs to a piece already walked, so the present component has none
    // within reach.
    if (cut == std::string::npos || cut < start) {
      release();
      errno = ENAMETOOLONG;  // one component longer than the host's limit
      return -1;
    }
    std::string piece = path.substr(start, cut + 1 - start);
    int next;
    // O_PATH asks for no read permission on the directory, so one that may be passed through but
    // not listed still works.
    do next = ::openat(at, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    while (next < 0 && errno == EINTR);
    // The previous directory is let go after the next was opened relative to it, and before the
    // check, so that a failure leaks nothing.
    release();
    if (next < 0) return -1;
    at = next;
    start = cut + 1;
  }
  int result = call(at, path.c_str() + start);
  release();
  return result;
}

template <typename Call>
auto retried(Call call) {
  decltype(call()) result;
  do result = call();
  while (result < 0 && errno == EINTR);
  return result;
}

class HostFileAccess final : public FileAccess {
 public:
  int openExisting(const std::string& path, int flags) override { return openHostPath(path, flags); }
  int createExclusive(const std::string& path, int flags) override {
    return openHostPath(path, flags | O_CREAT | O_EXCL, newFileMode);
  }
  ssize_t readAt(int fd, std::uint8_t* out, std::size_t count, std::int64_t offset) override {
    return retried([&] { return ::pread(fd, out, count, static_cast<off_t>(offset)); });
  }
  ssize_t writeAt(int fd, const std::uint8_t* data, std::size_t count, std::int64_t offset) override {
    // A pipe or terminal has no offsets, and pwrite would fail on it with ESPIPE.
    if (offset == sequential) return retried([&] { return ::write(fd, data, count); });
    return retried([&] { return ::pwrite(fd, data, count, static_cast<off_t>(offset)); });
  }
  int status(int fd, struct stat& info) override { return ::fstat(fd, &info); }
  // A failed close has still released the descriptor; EINTR is not retried.
  int close(int fd) override { return ::close(fd) != 0 && errno != EINTR ? -1 : 0; }
  int remove(const std::string& path) override { return ::unlink(path.c_str()); }
  int rename(const std::string& from, const std::string& to) override {
    // The calls are nested because renameat needs both directory descriptors open at once.
    return atHostPath(from, [&](int fromAt, const char* fromRest) {
      return atHostPath(to, [&](int toAt, const char* toRest) {
        return retried([&] { return ::renameat(fromAt, fromRest, toAt, toRest); });
      });
    });
  }
  DIR* openDirectory(const std::string& path) override {
    int fd = openHostPath(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* directory = ::fdopendir(fd);
    // fdopendir takes over the descriptor only when it succeeds; after a failure it is still ours
    // to close.
    if (directory == nullptr) {
      int savedErrno = errno;
      ::close(fd);
      errno = savedErrno;
    }
    return directory;
  }
  dirent* readDirectory(DIR* directory) override {
    // readdir returns null both at the end and on an error, and leaves errno alone at the end;
    // clearing it first tells the two apart.
    errno = 0;
    return ::readdir(directory);
  }
  void closeDirectory(DIR* directory) override { ::closedir(directory); }
  int lockExclusive(int fd) override {
    return retried([&] { return ::flock(fd, LOCK_EX | LOCK_NB); });
  }
  int lookAt(const std::string& path, struct stat& info, bool followLink) override {
    return statHostPath(path, info, followLink) ? 0 : -1;
  }
  int lookAtEntry(int directoryFd, const std::string& name, struct stat& info, bool followLink) override {
    return ::fstatat(directoryFd, name.c_str(), &info, followLink ? 0 : AT_SYMLINK_NOFOLLOW);
  }
  int changeMode(int fd, mode_t mode) override {
    return retried([&] { return ::fchmod(fd, mode); });
  }
  int syncData(int fd) override {
    return retried([&] { return ::fdatasync(fd); });
  }
  int canonicalPath(const std::string& path, std::string& canonical) override {
    // The host would look at every prefix whole, each past its limit.
    if (path.size() >= PATH_MAX) {
      errno = ENAMETOOLONG;
      return -1;
    }
    // Given a null buffer, realpath allocates the result with malloc, hence the free. On a failure
    // `canonical` keeps its old value.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) return -1;
    canonical = real.get();
    return 0;
  }
};

// A parent may leave a pipe or terminal non-blocking: wait until it takes more.
bool waitUntilWritable(int fd) {
  pollfd ready{fd, POLLOUT, 0};
  // No time limit. An error or hang-up on the descriptor also ends the wait, and the next write
  // then reports it.
  return retried([&] { return ::poll(&ready, 1, -1); }) > 0;
}

}  // namespace

FileAccess& hostFileAccess() {
  static HostFileAccess host;
  return host;
}

int openHostPath(const std::string& path, int flags, mode_t mode) {
  return atHostPath(path,
                    [&](int at, const char* rest) { return retried([&] { return ::openat(at, rest, flags, mode); }); });
}

bool statHostPath(const std::string& path, struct stat& info, bool followLink) {
  int flags = followLink ? 0 : AT_SYMLINK_NOFOLLOW;
  return atHostPath(path, [&](int at, const char* rest) { return ::fstatat(at, rest, &info, flags); }) == 0;
}

void readFully(FileAccess& access, int fd, std::int64_t offset, std::uint8_t* out, std::size_t count,
               FailSegment segment) {
  std::size_t done = 0;
  while (done < count) {
    // One read may give less than asked, so the loop goes on behind what it has until the count is
    // met or a read gives nothing.
    ssize_t got = access.readAt(fd, out + done, count - done, offset + static_cast<std::int64_t>(done));
    if (got < 0) throwHostError(errno, segment, FailStep::read);
    if (got == 0) break;  // past the end: the rest reads as 00
    done += static_cast<std::size_t>(got);
  }
  std::fill(out + done, out + count, std::uint8_t{0});
}

void writeFully(FileAccess& access, int fd, std::int64_t offset, std::string_view bytes, FailSegment segment) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t done = 0;
  while (done < bytes.size()) {
    // `sequential` is -1 and must be passed on unchanged: with 5 bytes done, adding them would
    // make it offset 4.
    std::int64_t at = offset == FileAccess::sequential ? offset : offset + static_cast<std::int64_t>(done);
    ssize_t put = access.writeAt(fd, data + done, bytes.size() - done, at);
    // Nothing was counted as done, so the same bytes are offered again. If the wait itself fails,
    // the next line throws with the errno it left.
    if (put < 0 && errno == EAGAIN && waitUntilWritable(fd)) continue;
    if (put < 0) throwHostError(errno, segment, FailStep::write);
    if (put == 0) throwHostError(ENOSPC, segment, FailStep::write);
    done += static_cast<std::size_t>(put);
  }
}

void closeFile(FileAccess& access, int fd, FailSegment segment) {
  if (access.close(fd) != 0) throwHostError(errno, segment, FailStep::close);
}

}  // namespace vardomel::platform

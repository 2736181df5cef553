// Every call the run makes on a file, behind one small interface: the real
// host, or in a test a host that fails a chosen call with a chosen error.
// Each call answers as the host call does: -1 with errno set on a failure.
// EINTR is retried inside, and paths may be longer than the host takes in
// one piece.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/fatal_error.h"

namespace vardomel::platform {

class FileAccess {
 public:
  virtual ~FileAccess() = default;
  // An existing file; `flags` as for open(2), without O_CREAT.
  virtual int openExisting(const std::string& path, int flags) = 0;
  // A new file, never one that exists in any form (O_CREAT | O_EXCL).
  virtual int createExclusive(const std::string& path, int flags) = 0;
  virtual ssize_t readAt(int fd, std::uint8_t* out, std::size_t count, std::int64_t offset) = 0;
  // At `offset`, or where the file stands when it is `sequential` (a console).
  virtual ssize_t writeAt(int fd, const std::uint8_t* data, std::size_t count, std::int64_t offset) = 0;
  // The length and the kind of an open file (fstat).
  virtual int status(int fd, struct stat& info) = 0;
  virtual int close(int fd) = 0;
  virtual int remove(const std::string& path) = 0;
  // rename(2): `to` is replaced in one step, and a link there is replaced,
  // never followed.
  virtual int rename(const std::string& from, const std::string& to) = 0;
  // A directory's entries: opendir(3) of a path of any length, readdir(3),
  // which gives nullptr with errno 0 at the end and with errno set on a
  // failure, and closedir(3).
  virtual DIR* openDirectory(const std::string& path) = 0;
  virtual dirent* readDirectory(DIR* directory) = 0;
  virtual void closeDirectory(DIR* directory) = 0;
  // An exclusive advisory lock on an open file or directory, not waiting:
  // EWOULDBLOCK when another holds it. Released when the file is closed.
  virtual int lockExclusive(int fd) = 0;
  // stat(2) of a path, through a link at its end or (`followLink` false)
  // of the link itself.
  virtual int lookAt(const std::string& path, struct stat& info, bool followLink) = 0;
  // fstatat(2): an entry `name` of the open directory `directoryFd`.
  virtual int lookAtEntry(int directoryFd, const std::string& name, struct stat& info, bool followLink) = 0;
  // fchmod(2): a file put in another's place takes its permissions.
  virtual int changeMode(int fd, mode_t mode) = 0;
  // fdatasync(2): a repair's bytes on the disk before it is looked at again.
  virtual int syncData(int fd) = 0;
  // realpath(3): the path with every link, `.` and `..` resolved, into
  // `canonical`. A path the host cannot take in one piece fails with
  // ENAMETOOLONG without asking it.
  virtual int canonicalPath(const std::string& path, std::string& canonical) = 0;

  static constexpr std::int64_t sequential = -1;
};

// The host itself.
FileAccess& hostFileAccess();

// The loops every caller needs, each failure thrown with its host error and
// the given segment. Reads past the end yield 00 bytes; writes are completed
// (a full pipe or terminal is waited for) or turned into their error.
void readFully(FileAccess& access, int fd, std::int64_t offset, std::uint8_t* out, std::size_t count,
               FailSegment segment);
void writeFully(FileAccess& access, int fd, std::int64_t offset, std::string_view bytes, FailSegment segment);
void closeFile(FileAccess& access, int fd, FailSegment segment);

// open(2) and stat(2) of a path of any length, EINTR retried; `followLink`
// false looks at a link itself (lstat).
int openHostPath(const std::string& path, int flags, mode_t mode = 0);
bool statHostPath(const std::string& path, struct stat& info, bool followLink = true);

}  // namespace vardomel::platform

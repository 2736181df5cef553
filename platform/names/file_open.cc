#include "platform/names/file_open.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/io/file_access.h"
#include "platform/io/host_error.h"
#include "platform/names/file_system.h"

namespace vardomel::platform {
namespace {

bool isRefusal(int errorNumber) {
  return errorNumber == EACCES || errorNumber == EPERM || errorNumber == EROFS || errorNumber == ETXTBSY;
}

// O_NONBLOCK: a pipe that a name happens to lead to must not hang the run.
constexpr int openFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

int openWithFallback(FileAccess& files, const std::string& path, int extraFlags, bool forWriting, int& errorNumber) {
  for (int access : {O_RDWR, O_WRONLY, O_RDONLY}) {
    if (!forWriting && access != O_RDONLY) continue;
    int fd = files.openExisting(path, access | openFlags | extraFlags);
    if (fd >= 0) return fd;
    errorNumber = errno;
    if (!isRefusal(errorNumber)) return -1;
  }
  return -1;
}

// The same, once open: the name may have changed hands since the look.
int holdingAFile(FileAccess& files, int fd, FailSegment segment) {
  struct stat info {};
  if (files.status(fd, info) != 0) {
    int errorNumber = errno;
    files.close(fd);
    throwHostError(errorNumber, segment, FailStep::length);
  }
  if (S_ISREG(info.st_mode)) return fd;
  files.close(fd);
  throw FatalError{errortext::accessError, segment, FailStep::open};
}

// An icon's name may lead, through a link or a change since the scan, to a
// pipe, device or socket: it is read as empty, never read from.
int holdingFileData(FileAccess& files, int fd, FailSegment segment, std::int64_t* length) {
  struct stat info {};
  if (files.status(fd, info) != 0) {
    int errorNumber = errno;
    files.close(fd);
    throwHostError(errorNumber, segment, FailStep::length);
  }
  if (S_ISREG(info.st_mode)) {
    if (length) *length = info.st_size;
    return fd;
  }
  files.close(fd);
  return -1;
}

}  // namespace

void refuseAnythingButAFile(const std::string& path, FailSegment segment) {
  struct stat info {};
  if (statHostPath(path, info, false) && !S_ISREG(info.st_mode))
    throw FatalError{errortext::accessError, segment, FailStep::open};
}

int openNamedFile(FileSystem& fs, std::string_view hostName, FilePurpose purpose, FailSegment segment,
                  std::int64_t* length) {
  bool page = purpose == FilePurpose::page;
  bool forWriting = purpose != FilePurpose::icon;
  Wanted wanted = page ? Wanted::ownName : Wanted::fileData;
  // A page is never opened through a link: a link in its place might lead
  // to any file the user can write.
  int noLink = page ? O_NOFOLLOW : 0;
  auto failOpen = [&](int errorNumber, FailStep step) {
    if (page && errorNumber == ELOOP) throw FatalError{errortext::accessError, segment, step};
    throwHostError(errorNumber, segment, step, ErrorPlace::directoryPart);
  };
  ResolvedName resolved = fs.resolve(hostName, segment, FailStep::open, wanted);
  // One run at a time writes pages into a directory.
  if (page) fs.lockDirectory(resolved.directory, segment);
  // A second look when the index knew a name that has gone since.
  for (int look = 0; look < 2 && resolved.exists; ++look) {
    if (page) refuseAnythingButAFile(resolved.path(), segment);
    int errorNumber = 0;
    int fd = openWithFallback(fs.access(), resolved.path(), noLink, forWriting, errorNumber);
    if (fd >= 0)
      return page ? holdingAFile(fs.access(), fd, segment) : holdingFileData(fs.access(), fd, segment, length);
    // A directory since the scan holds no file data, as one found by it.
    if (!page && errorNumber == EISDIR) return -1;
    if (errorNumber != ENOENT) failOpen(errorNumber, FailStep::open);
    // The name has gone; when its directory went with it, so has the rest
    // of the catalogue.
    if (!fs.stillThere(resolved.directory)) throwHostError(ENOENT, segment, FailStep::open, ErrorPlace::directoryPart);
    fs.forgetDirectory(resolved.directory);
    resolved = fs.resolve(hostName, segment, FailStep::open, wanted);
  }
  if (!page) return -1;
  // Exclusive, so that a link made in the name's place meanwhile, dangling
  // or not, is never followed.
  int fd = fs.access().createExclusive(resolved.path(), O_RDWR | openFlags | noLink);
  if (fd < 0 && errno == EEXIST) {
    refuseAnythingButAFile(resolved.path(), segment);
    int errorNumber = 0;
    fd = openWithFallback(fs.access(), resolved.path(), noLink, forWriting, errorNumber);
    if (fd < 0) failOpen(errorNumber, FailStep::open);
    return holdingAFile(fs.access(), fd, segment);
  }
  if (fd < 0) throwHostError(errno, segment, FailStep::create, ErrorPlace::directoryPart);
  fs.noteCreated(resolved.directory, resolved.name);
  return fd;
}

ByteFile openByteFile(FileSystem& fs, std::string_view hostName, FilePurpose purpose, FailSegment segment) {
  std::int64_t length = -1;
  int fd = openNamedFile(fs, hostName, purpose, segment, &length);
  return ByteFile(fs.access(), fd, length, segment);
}

}  // namespace vardomel::platform

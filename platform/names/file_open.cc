#include "platform/names/file_open.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/io/file_access.h"
#include "platform/io/host_error.h"
#include "platform/names/file_system.h"
#include "platform/process/process.h"
#include "platform/process/temporary_file.h"

namespace vardomel::platform {
namespace {

OpenedFile withDescriptor(int fd) {
  OpenedFile opened;
  opened.fd = fd;
  return opened;
}

bool isRefusal(int errorNumber) {
  return errorNumber == EACCES || errorNumber == EPERM || errorNumber == EROFS || errorNumber == ETXTBSY;
}

// O_NONBLOCK: a pipe that a name happens to lead to must not hang the run.
constexpr int openFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// The permission bits a file put in another's place takes; never the set-id
// bits, which a page or an index has no business holding.
constexpr mode_t permissionBits = 0777;

// `opened` is the access mode of the open that succeeded.
int openWithFallback(FileAccess& files, const std::string& path, int extraFlags, bool forWriting, int& errorNumber,
                     int& opened) {
  for (int access : {O_RDWR, O_WRONLY, O_RDONLY}) {
    if (!forWriting && access != O_RDONLY) continue;
    int fd = files.openExisting(path, access | openFlags | extraFlags);
    opened = access;
    if (fd >= 0) return fd;
    errorNumber = errno;
    if (!isRefusal(errorNumber)) return -1;
  }
  return -1;
}

struct stat lookAtOpenFile(FileAccess& files, int fd, FailSegment segment) {
  struct stat info {};
  if (files.status(fd, info) != 0) {
    int errorNumber = errno;
    files.close(fd);
    throwHostError(errorNumber, segment, FailStep::length);
  }
  return info;
}

// A page with other names too (a snapshot tree made with `cp -al` or
// `rsync --link-dest`) is not written in place, which would change it under
// every name: a new file of its permissions takes its name, made under a
// temporary name and renamed over it with the ending signals held, so that
// no temporary file is ever left.
int replaceLinkedPage(FileAccess& files, const ResolvedName& resolved, int fd, const struct stat& info,
                      FailSegment segment) {
  files.close(fd);
  for (long n = 1; n <= temporaryNumbers; ++n) {
    std::string temporary = joinPath(resolved.directory, resolved.name + "~" + std::to_string(n) + ".$$$");
    EndingSignalsHeld held;
    int fresh = files.createExclusive(temporary, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fresh < 0 && errno == EEXIST) continue;
    if (fresh < 0) throwHostError(errno, segment, FailStep::create, ErrorPlace::directoryPart);
    if (files.changeMode(fresh, info.st_mode & permissionBits) == 0 && files.rename(temporary, resolved.path()) == 0)
      return fresh;
    int errorNumber = errno;
    files.close(fresh);
    files.remove(temporary);
    throwHostError(errorNumber, segment, FailStep::create);
  }
  throw FatalError{errortext::tooManyFiles, segment, FailStep::create};
}

// The same, once open: the name may have changed hands since the look.
int holdingAFile(FileAccess& files, const ResolvedName& resolved, int fd, FailSegment segment) {
  struct stat info = lookAtOpenFile(files, fd, segment);
  if (!S_ISREG(info.st_mode)) {
    files.close(fd);
    throw FatalError{errortext::accessError, segment, FailStep::open};
  }
  return info.st_nlink > 1 ? replaceLinkedPage(files, resolved, fd, info, segment) : fd;
}

// An icon's name may lead, through a link or a change since the scan, to a
// pipe, device or socket: it is read as empty, never read from.
OpenedFile holdingFileData(FileAccess& files, int fd, FailSegment segment) {
  struct stat info = lookAtOpenFile(files, fd, segment);
  if (S_ISREG(info.st_mode)) {
    OpenedFile opened = withDescriptor(fd);
    opened.length = info.st_size;
    opened.facts.regular = true;
    opened.facts.look = lookOf(info);
    return opened;
  }
  files.close(fd);
  return {};
}

// How an icon file begins: reserved word 0 and type 1. (A lone PNG is a
// picture, not an icon file.)
constexpr std::array<std::uint8_t, 4> iconFileStart = {0, 0, 1, 0};

bool beginsAsIcon(FileAccess& files, const OpenedFile& opened, FailSegment segment) {
  std::array<std::uint8_t, iconFileStart.size()> start{};
  if (opened.length < std::int64_t{start.size()}) return false;
  readFully(files, opened.fd, 0, start.data(), start.size(), segment);
  return start == iconFileStart;
}

// Whether the file an icon's link led to lies in the icon's folder or below
// it. Told from the open file itself, so that a link changed since cannot
// mislead it; where either path cannot be had, it counts as outside.
bool staysInFolder(FileSystem& fs, const ResolvedName& resolved, int fd) {
  std::string target;
  std::optional<std::string> folder = fs.canonicalDirectory(resolved.directory);
  if (!folder || fs.access().canonicalPath("/proc/self/fd/" + std::to_string(fd), target) != 0) return false;
  std::string inside = *folder == "/" ? *folder : *folder + "/";
  return target.compare(0, inside.size(), inside) == 0;
}

// A link in an icon folder may lead anywhere: to a private key, to
// /proc/self/environ, to a private photo. What lies outside the folder is
// read only when it begins as an icon file does, so that a page, which
// people publish, never shows another file's bytes; icon themes that link
// icons across folders keep working. (The run then holds it to the full
// check before reading it: see ByteFile::refuseAsNoIcon.)
OpenedFile onlyIconsFromOutside(FileSystem& fs, const ResolvedName& resolved, OpenedFile opened, FailSegment segment) {
  if (opened.fd < 0 || !resolved.link || staysInFolder(fs, resolved, opened.fd)) return opened;
  opened.linkOutOfFolder = true;
  if (beginsAsIcon(fs.access(), opened, segment)) return opened;
  fs.access().close(opened.fd);
  OpenedFile refused;
  refused.linkOutToNoIcon = true;
  refused.linkOutOfFolder = true;
  refused.facts = std::move(opened.facts);
  return refused;
}

// An icon to repair is opened for writing too: it is looked at first, so
// that a device or pipe swapped in since the listing is never opened
// read-write. (The look after the open still tells what was opened.)
bool mayOpenForRepair(FileAccess& files, const std::string& path) {
  struct stat info {};
  return files.lookAt(path, info, true) != 0 || S_ISREG(info.st_mode);
}

}  // namespace

std::optional<mode_t> refuseAnythingButAFile(FileAccess& access, const std::string& path, FailSegment segment) {
  struct stat info {};
  if (access.lookAt(path, info, false) != 0) return std::nullopt;
  if (!S_ISREG(info.st_mode)) throw FatalError{errortext::accessError, segment, FailStep::open};
  return info.st_mode & permissionBits;
}

OpenedFile openNamedFile(FileSystem& fs, std::string_view hostName, FilePurpose purpose, FailSegment segment) {
  bool page = purpose == FilePurpose::page;
  bool forWriting = purpose != FilePurpose::icon;
  Wanted wanted = page ? Wanted::ownName : Wanted::fileData;
  FileAccess& files = fs.access();
  // A page is never opened through a link: a link in its place might lead
  // to any file the user can write.
  int noLink = page ? O_NOFOLLOW : 0;
  auto failOpen = [&](int errorNumber, FailStep step) {
    if (page && errorNumber == ELOOP) throw FatalError{errortext::accessError, segment, step};
    throwHostError(errorNumber, segment, step, ErrorPlace::directoryPart);
  };
  ResolvedName resolved = fs.resolve(hostName, segment, FailStep::open, wanted);
  // The open hands on where the name led, so that no one asks again.
  auto found = [&](OpenedFile opened) {
    opened.facts.directory = resolved.directory;
    opened.facts.name = resolved.name;
    opened.facts.path = resolved.path();
    return opened;
  };
  // One run at a time writes pages into a directory.
  if (page) fs.lockDirectory(resolved.directory, segment);
  // A second look when the index knew a name that has gone since.
  for (int look = 0; look < 2 && resolved.exists; ++look) {
    if (page) refuseAnythingButAFile(files, resolved.path(), segment);
    if (purpose == FilePurpose::iconToRepair && !mayOpenForRepair(files, resolved.path())) return found({});
    int errorNumber = 0;
    int mode = O_RDONLY;
    int fd = openWithFallback(files, resolved.path(), noLink, forWriting, errorNumber, mode);
    if (fd >= 0) {
      if (page) return found(withDescriptor(holdingAFile(files, resolved, fd, segment)));
      OpenedFile opened = onlyIconsFromOutside(fs, resolved, holdingFileData(files, fd, segment), segment);
      opened.writable = opened.fd >= 0 && mode == O_RDWR;
      return found(std::move(opened));
    }
    // A directory since the scan holds no file data, as one found by it.
    if (!page && errorNumber == EISDIR) return found({});
    if (errorNumber != ENOENT) failOpen(errorNumber, FailStep::open);
    // The name has gone; when its directory went with it, so has the rest
    // of the catalogue.
    if (!fs.stillThere(resolved.directory)) throwHostError(ENOENT, segment, FailStep::open, ErrorPlace::directoryPart);
    fs.forgetDirectory(resolved.directory);
    resolved = fs.resolve(hostName, segment, FailStep::open, wanted);
  }
  if (!page) return found({});
  // Exclusive, so that a link made in the name's place meanwhile, dangling
  // or not, is never followed.
  int fd = files.createExclusive(resolved.path(), O_RDWR | openFlags | noLink);
  if (fd < 0 && errno == EEXIST) {
    refuseAnythingButAFile(files, resolved.path(), segment);
    int errorNumber = 0;
    int mode = O_RDONLY;
    fd = openWithFallback(files, resolved.path(), noLink, forWriting, errorNumber, mode);
    if (fd < 0) failOpen(errorNumber, FailStep::open);
    return found(withDescriptor(holdingAFile(files, resolved, fd, segment)));
  }
  if (fd < 0) throwHostError(errno, segment, FailStep::create, ErrorPlace::directoryPart);
  fs.noteCreated(resolved.directory, resolved.name);
  return found(withDescriptor(fd));
}

ByteFile openByteFile(FileSystem& fs, std::string_view hostName, FilePurpose purpose, FailSegment segment) {
  OpenedFile opened = openNamedFile(fs, hostName, purpose, segment);
  ByteFile file(fs.access(), opened.fd, opened.length, segment);
  if (opened.linkOutToNoIcon) file.markLinkOutToNoIcon();
  if (opened.linkOutOfFolder) file.markLinkOutOfFolder();
  if (opened.writable) file.markWritable();
  file.setOpenFacts(std::move(opened.facts));
  return file;
}

}  // namespace vardomel::platform

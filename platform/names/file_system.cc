#include "platform/names/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <numeric>

#include "platform/io/host_error.h"
#include "platform/names/short_name.h"

namespace vardomel::platform {
namespace {

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// File time stamps move in clock ticks: a change this close to a scan may
// leave the directory's time as it was.
constexpr time_t racyWindowSeconds = 1;

struct ScannedEntry {
  EntryKind kind;
  bool link;
};

// A look at an entry itself that failed: it holds nothing when it has gone;
// any other failure (the folder's names readable but not searchable too)
// is no shorter directory.
void failUnlessGone(int errorNumber) {
  if (!leadsNowhere(errorNumber)) throw DirectoryReadError{errorNumber};
}

// A look through a link that failed: it holds nothing the run can reach
// when it leads nowhere, or where this user may not search or past the
// host's path length. A refusal that is the folder's own, not the target's,
// is told by a look at the link itself.
void failUnlessUnreachable(FileAccess& files, int directoryFd, const std::string& name, int errorNumber) {
  if (errorNumber == EACCES) {
    struct stat own {};
    if (files.lookAtEntry(directoryFd, name, own, false) != 0) failUnlessGone(errno);
    return;
  }
  if (!leadsNowhere(errorNumber) && errorNumber != ENAMETOOLONG) throw DirectoryReadError{errorNumber};
}

// What a scanned entry holds. Its own type tells, unless it is a link or
// unknown: then a look through it does (for an unknown one, a look at it
// first, to tell a link).
ScannedEntry scannedKind(FileAccess& files, int directoryFd, const dirent* entry) {
  unsigned char type = entry->d_type;
  bool link = type == DT_LNK;
  struct stat info {};
  std::string name = entry->d_name;
  if (type == DT_UNKNOWN) {
    if (files.lookAtEntry(directoryFd, name, info, false) != 0) {
      failUnlessGone(errno);
      return {EntryKind::nothing, false};
    }
    link = S_ISLNK(info.st_mode);
    if (!link) return {S_ISREG(info.st_mode) ? EntryKind::file : EntryKind::noFileData, false};
  }
  if (link) {
    if (files.lookAtEntry(directoryFd, name, info, true) != 0) {
      failUnlessUnreachable(files, directoryFd, name, errno);
      return {EntryKind::nothing, true};
    }
    return {S_ISREG(info.st_mode) ? EntryKind::file : EntryKind::noFileData, true};
  }
  return {type == DT_REG ? EntryKind::file : EntryKind::noFileData, false};
}

// A directory opened for reading its entries, closed at the end of its scope.
class DirectoryReader {
 public:
  DirectoryReader(FileAccess& files, const std::string& realDirectory)
      : files_(files), directory_(files.openDirectory(realDirectory)) {}
  ~DirectoryReader() {
    if (directory_ != nullptr) files_.closeDirectory(directory_);
  }
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;

  bool isOpen() const { return directory_ != nullptr; }
  int fd() const { return ::dirfd(directory_); }
  std::optional<timespec> modified() const {
    struct stat info {};
    return files_.status(fd(), info) == 0 ? std::optional(info.st_mtim) : std::nullopt;
  }
  // The next entry; nullptr at the end. A failure to read is never a
  // shorter directory.
  dirent* next() {
    dirent* entry = files_.readDirectory(directory_);
    if (entry == nullptr && errno != 0) throw DirectoryReadError{errno};
    return entry;
  }

 private:
  FileAccess& files_;
  DIR* directory_;
};

std::string identityText(const struct stat& info) {
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

// Its open failed for another reason than leading nowhere; a directory
// that may be searched but not read still answers names.
bool openFailed(const DirectoryIndex& index) {
  return !index.readable && !index.isDirectory && index.openError != 0 && !leadsNowhere(index.openError);
}

}  // namespace

bool leadsNowhere(int errorNumber) { return errorNumber == ENOENT || errorNumber == ENOTDIR || errorNumber == ELOOP; }

DirectoryIndex& FileSystem::scanDirectory(const std::string& realDirectory) {
  ++scans_;
  std::string identity = identityOf(realDirectory);
  if (indexes_.count(identity) == 0 && indexes_.size() >= maxIndexes) {
    auto oldest = std::min_element(indexes_.begin(), indexes_.end(),
                                   [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
    indexes_.erase(oldest);
  }
  // The old index goes first, so that a large directory is never held twice.
  Held& slot = indexes_[identity];
  slot.index = std::make_shared<DirectoryIndex>();
  slot.lastUse = ++uses_;
  DirectoryIndex& index = *slot.index;
  DirectoryReader dir(access_, realDirectory);
  if (!dir.isOpen()) {
    // A directory we may search but not read still lets exact names through.
    index.openError = errno;
    index.isDirectory = errno == EACCES;
    index.rebuild(NameList{});
    return index;
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  index.racy = true;  // unless the time stamp says otherwise
  if (std::optional<timespec> modified = dir.modified()) {
    index.modified = *modified;
    index.racy = modified->tv_sec + racyWindowSeconds >= now.tv_sec;
  }
  NameList names;
  while (dirent* entry = dir.next()) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    ScannedEntry scanned = scannedKind(access_, dir.fd(), entry);
    names.add(name, scanned.kind, scanned.link);
  }
  index.readable = true;
  index.isDirectory = true;
  index.rebuild(std::move(names));
  return index;
}

FileSystem::~FileSystem() {
  for (const auto& [identity, fd] : locks_) access_.close(fd);
}

std::string FileSystem::identityOf(const std::string& realDirectory) {
  auto known = identities_.find(realDirectory);
  if (known != identities_.end()) return known->second;
  struct stat info {};
  bool isDirectory = access_.lookAt(realDirectory, info, true) == 0 && S_ISDIR(info.st_mode);
  std::string identity = isDirectory ? identityText(info) : "no directory " + realDirectory;
  if (identities_.size() >= maxSpellings) identities_.clear();
  identities_.emplace(realDirectory, identity);
  return identity;
}

DirectoryIndex& FileSystem::indexOf(const std::string& realDirectory) {
  auto it = indexes_.find(identityOf(realDirectory));
  if (it == indexes_.end()) return scanDirectory(realDirectory);
  it->second.lastUse = ++uses_;
  return *it->second.index;
}

std::shared_ptr<const DirectoryIndex> FileSystem::currentIndex(const std::string& realDirectory) {
  auto it = indexes_.find(identityOf(realDirectory));
  if (it == indexes_.end() || mayHaveChanged(realDirectory, *it->second.index)) scanDirectory(realDirectory);
  Held& held = indexes_.at(identityOf(realDirectory));
  held.lastUse = ++uses_;
  return held.index;
}

EntryLook::EntryLook(FileAccess& access, const std::string& realDirectory)
    : access_(access), fd_(access.openExisting(realDirectory, O_PATH | O_DIRECTORY | O_CLOEXEC)) {
  // A directory gone since its scan holds nothing; one that fails to open is no empty one.
  if (fd_ < 0 && !leadsNowhere(errno)) throw DirectoryReadError{errno};
}

EntryLook::~EntryLook() {
  if (fd_ >= 0) access_.close(fd_);
}

std::optional<EntryFacts> EntryLook::facts(const std::string& name) const {
  struct stat info {};
  if (fd_ < 0) return std::nullopt;
  if (access_.lookAtEntry(fd_, name, info, true) != 0) {
    // Gone since the scan, or a link whose target went: not there. A look
    // refused or failing is no file gone.
    if (leadsNowhere(errno)) return std::nullopt;
    throw DirectoryReadError{errno};
  }
  return EntryFacts{S_ISREG(info.st_mode), static_cast<long long>(info.st_size),
                    static_cast<long long>(info.st_mtim.tv_sec)};
}

bool FileSystem::stillThere(const std::string& realDirectory) {
  struct stat info {};
  if (access_.lookAt(realDirectory, info, true) != 0 || !S_ISDIR(info.st_mode)) return false;
  auto known = identities_.find(realDirectory);
  return known == identities_.end() || known->second == identityText(info);
}

void FileSystem::lockDirectory(const std::string& realDirectory, FailSegment segment) {
  std::string identity = identityOf(realDirectory);
  if (locks_.count(identity) != 0 || unlocked_.count(identity) != 0) return;
  auto goUnlocked = [&] {
    unlocked_.insert(identity);
    unlockedNotice_ = true;
  };
  int fd = access_.openExisting(realDirectory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // A directory that may be written but not read cannot be locked; its
    // pages are written all the same.
    if (errno == EACCES) {
      goUnlocked();
      return;
    }
    throwHostError(errno, segment, FailStep::open, ErrorPlace::directoryPart);
  }
  if (access_.lockExclusive(fd) != 0) {
    int errorNumber = errno;
    access_.close(fd);
    // A file system without advisory locks: its pages are written all the same.
    if (errorNumber == ENOLCK || errorNumber == EOPNOTSUPP || errorNumber == ENOSYS || errorNumber == EINVAL) {
      goUnlocked();
      return;
    }
    throwHostError(errorNumber, segment, FailStep::open);
  }
  locks_.emplace(identity, fd);
}

std::optional<std::string> FileSystem::canonicalDirectory(const std::string& realDirectory) {
  if (realDirectory != canonicalAsked_ || canonicalAsked_.empty()) {
    std::string canonical;
    canonicalFound_.reset();
    if (access_.canonicalPath(realDirectory, canonical) == 0) canonicalFound_ = std::move(canonical);
    canonicalAsked_ = realDirectory;
  }
  return canonicalFound_;
}

bool FileSystem::mayHaveChanged(const std::string& realDirectory, const DirectoryIndex& index) {
  struct stat info {};
  if (access_.lookAt(realDirectory, info, true) != 0) return index.isDirectory;
  return !index.isDirectory || index.racy || !sameTime(info.st_mtim, index.modified);
}

bool FileSystem::refreshIfChanged(const std::string& realDirectory, DirectoryIndex& index) {
  if (!mayHaveChanged(realDirectory, index)) return false;
  scanDirectory(realDirectory);
  return true;
}

std::optional<std::string> FileSystem::seekOwnName(const std::string& realDirectory, std::string_view component) {
  ++nameSeeks_;
  DirectoryReader dir(access_, realDirectory);
  if (!dir.isOpen()) return std::nullopt;
  std::optional<std::string> folded;  // the first in byte order of those that fold alike
  std::optional<std::string> exact;
  while (dirent* entry = dir.next()) {
    std::string_view name = entry->d_name;
    if (name == component) {
      exact = std::string(name);
      break;
    }
    if (!foldedLess(name, component) && !foldedLess(component, name) && (!folded || name < *folded))
      folded = std::string(name);
  }
  return exact ? exact : folded;
}

bool FileSystem::scanAgainIfFailed(const std::string& realDirectory) {
  // A folder on the way that could not be read is no empty folder, and no
  // open of a name in it would say so: its failed scan (perhaps one that
  // only sought a free name) is made again, and a second failure is the
  // caller's error.
  if (!openFailed(indexOf(realDirectory))) return false;
  const DirectoryIndex& fresh = scanDirectory(realDirectory);
  if (openFailed(fresh)) throw DirectoryReadError{fresh.openError};
  return true;
}

void FileSystem::noteCreated(const std::string& realDirectory, const std::string& name) {
  DirectoryIndex& index = indexOf(realDirectory);
  index.addCreated(name);
  // Our own change should not make the next miss rescan the directory.
  struct stat info {};
  if (access_.lookAt(realDirectory, info, true) == 0) {
    index.modified = info.st_mtim;
    index.racy = false;
  }
}

void FileSystem::forgetDirectory(const std::string& realDirectory) {
  indexes_.erase(identityOf(realDirectory));
  identities_.erase(realDirectory);
  lastHostDirectory_.clear();
  lastRealDirectory_.clear();
}

std::optional<FileSystem::Found> FileSystem::lookup(const std::string& realDirectory, std::string_view component,
                                                    Wanted wanted) {
  if (component == "." || component == "..") return Found{std::string(component)};
  DirectoryIndex& index = indexOf(realDirectory);
  if (!index.readable) {
    if (!index.isDirectory) return std::nullopt;
    // Unreadable: the host is asked about the name as written, so that a
    // name no one holds is free there too.
    struct stat info {};
    std::string name(component);
    if (access_.lookAt(joinPath(realDirectory, name), info, false) == 0) return Found{name, S_ISLNK(info.st_mode)};
    if (errno == ENOENT) return std::nullopt;
    return Found{name};  // the host will say at the open
  }
  std::optional<std::string> name = lookupName(realDirectory, component, wanted);
  if (!name) return std::nullopt;
  bool link = indexOf(realDirectory).isLink(*name);
  return Found{std::move(*name), link};
}

std::optional<std::string> FileSystem::lookupName(const std::string& realDirectory, std::string_view component,
                                                  Wanted wanted) {
  DirectoryIndex& index = indexOf(realDirectory);
  if (auto found = index.find(component, wanted)) return found;
  // A page's name is found by its own name only: a pass over the directory's
  // names finds it without rebuilding the index, which in a large directory
  // that another process keeps changing would cost a whole scan per page.
  if (wanted == Wanted::ownName) {
    if (!mayHaveChanged(realDirectory, index)) return std::nullopt;
    return seekOwnName(realDirectory, component);
  }
  // The index is let go by a rescan: only the fresh one is looked at after it.
  if (refreshIfChanged(realDirectory, index)) {
    const DirectoryIndex& fresh = indexOf(realDirectory);
    if (fresh.readable) return fresh.find(component, wanted);
  }
  return std::nullopt;
}

std::optional<std::string> FileSystem::resolveDirectory(const HostName& name) {
  std::string real = name.absolute ? "/" : ".";
  for (const std::string& component : name.directories) {
    std::optional<Found> found = lookup(real, component);
    if (!found && scanAgainIfFailed(real)) found = lookup(real, component);
    if (!found) return std::nullopt;
    if (found->name == ".") continue;
    real = joinPath(real, found->name);
  }
  return real;
}

ResolvedName FileSystem::resolve(std::string_view hostName, FailSegment segment, FailStep step, Wanted wanted) try {
  // The directory part: up to the last separator, or the drive prefix.
  std::size_t cut = drivePrefixLength(hostName);
  for (std::size_t i = cut; i < hostName.size(); ++i)
    if (isSeparator(hostName[i])) cut = i + 1;
  std::string_view hostDirectory = hostName.substr(0, cut);
  std::string_view last = hostName.substr(cut);
  ResolvedName resolved;
  if (!lastRealDirectory_.empty() && hostDirectory == lastHostDirectory_) {
    resolved.directory = lastRealDirectory_;
  } else {
    std::optional<std::string> directory = resolveDirectory(splitHostName(hostDirectory));
    if (!directory) throwHostError(ENOENT, segment, step, ErrorPlace::directoryPart);
    resolved.directory = *directory;
    lastHostDirectory_ = hostDirectory;
    lastRealDirectory_ = *directory;
  }
  if (last.empty()) {
    resolved.name = ".";
    resolved.exists = true;
    return resolved;
  }
  std::optional<Found> found = lookup(resolved.directory, last, wanted);
  resolved.exists = found.has_value();
  resolved.link = found && found->link;
  resolved.name = found ? std::move(found->name) : std::string(last);
  return resolved;
} catch (const DirectoryReadError& failure) {
  throwHostError(failure.errorNumber, segment, step, ErrorPlace::directoryPart);
}

}  // namespace vardomel::platform

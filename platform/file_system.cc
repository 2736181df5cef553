#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/host_error.h"
#include "platform/short_name.h"

namespace vardomel::platform {
namespace {

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool isRefusal(int errorNumber) {
  return errorNumber == EACCES || errorNumber == EPERM || errorNumber == EROFS ||
         errorNumber == ETXTBSY;
}

// O_NONBLOCK: a pipe that a name happens to lead to must not hang the run.
constexpr int openFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr mode_t newFileMode = 0666;  // narrowed by the umask
// File time stamps move in clock ticks: a change this close to a scan may
// leave the directory's time as it was.
constexpr time_t racyWindowSeconds = 1;

int openWithFallback(const std::string& path, int& errorNumber) {
  for (int access : {O_RDWR, O_WRONLY, O_RDONLY}) {
    int fd;
    do fd = ::open(path.c_str(), access | openFlags);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) return fd;
    errorNumber = errno;
    if (!isRefusal(errorNumber)) return -1;
  }
  return -1;
}

}  // namespace

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::size_t drivePrefixLength(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return 2;
  return 0;
}

HostName splitHostName(std::string_view name) {
  HostName result;
  std::size_t drive = drivePrefixLength(name);
  name.remove_prefix(drive);
  // Every drive is the one root; a drive without a separator is the current directory.
  result.absolute = !name.empty() && isSeparator(name.front());
  std::vector<std::string> components;
  std::string current;
  for (char c : name) {
    if (isSeparator(c)) {
      if (!current.empty()) components.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  result.last = std::move(current);
  result.directories = std::move(components);
  return result;
}

std::string joinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + '/' + name;
}

void DirectoryIndex::rebuild(std::vector<std::string> names, std::vector<std::string> special) {
  std::vector<std::string> shortNames = assignShortNames(names);
  shortNames_.clear();
  byFolded_.clear();
  byShortName_.clear();
  special_.clear();
  for (std::string& name : special) special_.insert(std::move(name));
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::vector<std::string>& alike = byFolded_[foldLetters(names[i])];
    alike.push_back(names[i]);
    if (alike.size() > 1) std::sort(alike.begin(), alike.end());
    if (!shortNames[i].empty()) byShortName_.emplace(shortNames[i], names[i]);
    shortNames_.emplace(std::move(names[i]), std::move(shortNames[i]));
  }
}

void DirectoryIndex::addCreated(const std::string& name) {
  if (shortNames_.count(name)) return;
  std::string folded = foldLetters(name);
  std::string shortName;
  if (isValidShortName(folded) && !byShortName_.count(folded)) {
    shortName = folded;
    byShortName_.emplace(shortName, name);
  }
  std::vector<std::string>& alike = byFolded_[folded];
  alike.insert(std::upper_bound(alike.begin(), alike.end(), name), name);
  shortNames_.emplace(name, std::move(shortName));
}

std::optional<std::string> DirectoryIndex::find(std::string_view component, Wanted wanted) const {
  auto acceptable = [&](const std::string& name) { return wanted == Wanted::anyEntry || !special_.count(name); };
  std::string exact(component);
  if (shortNames_.count(exact) && acceptable(exact)) return exact;
  std::string folded = foldLetters(component);
  if (auto it = byFolded_.find(folded); it != byFolded_.end())
    for (const std::string& name : it->second)
      if (acceptable(name)) return name;
  if (auto it = byShortName_.find(folded); it != byShortName_.end() && acceptable(it->second)) return it->second;
  return std::nullopt;
}

const std::string& DirectoryIndex::shortNameOf(const std::string& name) const {
  static const std::string none;
  auto it = shortNames_.find(name);
  return it == shortNames_.end() ? none : it->second;
}

bool FileSystem::scanDirectory(const std::string& realDirectory,
                               const std::function<void(int, const std::string&)>& visit) {
  ++scans_;
  DirectoryIndex& index = indexes_[realDirectory];
  index.readable = false;
  index.isDirectory = false;
  int fd;
  do fd = ::open(realDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // A directory we may search but not read still lets exact names through.
    index.isDirectory = errno == EACCES;
    index.rebuild({});
    return false;
  }
  struct stat info {};
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  index.racy = true;
  if (::fstat(fd, &info) == 0) {
    index.modified = info.st_mtim;
    index.racy = info.st_mtim.tv_sec + racyWindowSeconds >= now.tv_sec;
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    index.rebuild({});
    return false;
  }
  std::vector<std::string> names;
  std::vector<std::string> special;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (visit) visit(::dirfd(dir), name);
    unsigned char type = entry->d_type;
    if (type == DT_FIFO || type == DT_CHR || type == DT_BLK || type == DT_SOCK) special.push_back(name);
    names.push_back(std::move(name));
  }
  ::closedir(dir);
  index.readable = true;
  index.isDirectory = true;
  index.rebuild(std::move(names), std::move(special));
  return true;
}

DirectoryIndex& FileSystem::indexOf(const std::string& realDirectory) {
  auto it = indexes_.find(realDirectory);
  if (it != indexes_.end()) return it->second;
  scanDirectory(realDirectory, nullptr);
  return indexes_[realDirectory];
}

bool FileSystem::refreshIfChanged(const std::string& realDirectory, DirectoryIndex& index) {
  struct stat info {};
  if (::stat(realDirectory.c_str(), &info) != 0) {
    if (!index.isDirectory) return false;
  } else if (index.isDirectory && !index.racy && sameTime(info.st_mtim, index.modified)) {
    return false;
  }
  scanDirectory(realDirectory, nullptr);
  return true;
}

void FileSystem::noteCreated(const std::string& realDirectory, const std::string& name) {
  DirectoryIndex& index = indexOf(realDirectory);
  index.addCreated(name);
  // Our own change should not make the next miss rescan the directory.
  struct stat info {};
  if (::stat(realDirectory.c_str(), &info) == 0) {
    index.modified = info.st_mtim;
    index.racy = false;
  }
}

void FileSystem::forgetDirectory(const std::string& realDirectory) { indexes_.erase(realDirectory); }

std::optional<std::string> FileSystem::lookup(const std::string& realDirectory, std::string_view component,
                                              Wanted wanted) {
  if (component == "." || component == "..") return std::string(component);
  DirectoryIndex& index = indexOf(realDirectory);
  if (!index.readable) {
    if (!index.isDirectory) return std::nullopt;
    return std::string(component);  // unreadable: let the host try the name as written
  }
  if (auto found = index.find(component, wanted)) return found;
  if (refreshIfChanged(realDirectory, index)) {
    DirectoryIndex& fresh = indexes_[realDirectory];
    if (fresh.readable) return fresh.find(component, wanted);
  }
  return std::nullopt;
}

std::optional<std::string> FileSystem::resolveDirectory(const HostName& name) {
  std::string real = name.absolute ? "/" : ".";
  for (const std::string& component : name.directories) {
    std::optional<std::string> found = lookup(real, component);
    if (!found) return std::nullopt;
    if (*found == ".") continue;
    real = joinPath(real, *found);
  }
  return real;
}

ResolvedName FileSystem::resolve(std::string_view hostName, FailSegment segment, FailStep step, Wanted wanted) {
  HostName parts = splitHostName(hostName);
  std::optional<std::string> directory = resolveDirectory(parts);
  if (!directory) throwHostError(ENOENT, segment, step, ErrorPlace::directoryPart);
  ResolvedName resolved;
  resolved.directory = *directory;
  if (parts.last.empty()) {
    resolved.name = ".";
    resolved.exists = true;
    return resolved;
  }
  std::optional<std::string> found = lookup(*directory, parts.last, wanted);
  resolved.exists = found.has_value();
  resolved.name = found ? *found : parts.last;
  return resolved;
}

int openPositioned(FileSystem& fs, std::string_view hostName, WhenMissing whenMissing, FailSegment segment,
                   Wanted wanted) {
  ResolvedName resolved = fs.resolve(hostName, segment, FailStep::open, wanted);
  // A second look when the index knew a name that has gone since.
  for (int look = 0; look < 2 && resolved.exists; ++look) {
    int errorNumber = 0;
    int fd = openWithFallback(resolved.path(), errorNumber);
    if (fd >= 0) return fd;
    if (errorNumber != ENOENT) throwHostError(errorNumber, segment, FailStep::open, ErrorPlace::directoryPart);
    fs.forgetDirectory(resolved.directory);
    resolved = fs.resolve(hostName, segment, FailStep::open, wanted);
  }
  if (whenMissing == WhenMissing::readAsEmpty) return -1;
  int fd;
  do fd = ::open(resolved.path().c_str(), O_RDWR | O_CREAT | openFlags, newFileMode);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) throwHostError(errno, segment, FailStep::create, ErrorPlace::directoryPart);
  fs.noteCreated(resolved.directory, resolved.name);
  return fd;
}

void readFully(int fd, std::int64_t offset, std::uint8_t* out, std::size_t count, FailSegment segment) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t got = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      throwHostError(errno, segment, FailStep::read);
    }
    if (got == 0) break;  // past the end: the rest reads as 00
    done += static_cast<std::size_t>(got);
  }
  std::fill(out + done, out + count, std::uint8_t{0});
}

void writeFully(int fd, std::int64_t offset, const std::uint8_t* data, std::size_t count,
                FailSegment segment) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t put = ::pwrite(fd, data + done, count - done, static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      throwHostError(errno, segment, FailStep::write);
    }
    if (put == 0) throwHostError(ENOSPC, segment, FailStep::write);
    done += static_cast<std::size_t>(put);
  }
}

std::int64_t fileLength(int fd, FailSegment segment) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) throwHostError(errno, segment, FailStep::length);
  return info.st_size;
}

void closeFile(int fd, FailSegment segment) {
  // A failed close has still released the descriptor; EINTR is not retried.
  if (::close(fd) != 0 && errno != EINTR) throwHostError(errno, segment, FailStep::close);
}

void closeQuietly(int fd) { ::close(fd); }

}  // namespace vardomel::platform

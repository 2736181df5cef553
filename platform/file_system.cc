#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <numeric>

#include "platform/host_error.h"
#include "platform/short_name.h"

namespace vardomel::platform {
namespace {

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool isRefusal(int errorNumber) {
  return errorNumber == EACCES || errorNumber == EPERM || errorNumber == EROFS || errorNumber == ETXTBSY;
}

// O_NONBLOCK: a pipe that a name happens to lead to must not hang the run.
constexpr int openFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
// File time stamps move in clock ticks: a change this close to a scan may
// leave the directory's time as it was.
constexpr time_t racyWindowSeconds = 1;

int openWithFallback(FileAccess& files, const std::string& path, int extraFlags, bool forWriting, int& errorNumber) {
  for (int access : {O_RDWR, O_WRONLY, O_RDONLY}) {
    if (!forWriting && access != O_RDONLY) continue;
    int fd = files.openPositioned(path, access | openFlags | extraFlags);
    if (fd >= 0) return fd;
    errorNumber = errno;
    if (!isRefusal(errorNumber)) return -1;
  }
  return -1;
}

// What a scanned entry holds. Its own type tells, unless it is a link or
// unknown: then a look through it does.
EntryKind scannedKind(int directoryFd, const dirent* entry) {
  unsigned char type = entry->d_type;
  if (type == DT_LNK || type == DT_UNKNOWN) {
    struct stat info {};
    if (::fstatat(directoryFd, entry->d_name, &info, 0) != 0) return EntryKind::nothing;
    return S_ISREG(info.st_mode) ? EntryKind::file : EntryKind::noFileData;
  }
  return type == DT_REG ? EntryKind::file : EntryKind::noFileData;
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
    return ::fstat(fd(), &info) == 0 ? std::optional(info.st_mtim) : std::nullopt;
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

// A page must be a file of its own: a directory, pipe, device node, socket
// or link in its place is refused before anything is opened or written.
void refuseAnythingButAFile(const std::string& path, FailSegment segment) {
  struct stat info {};
  if (statHostPath(path, info, false) && !S_ISREG(info.st_mode))
    throw FatalError{errortext::accessError, segment, FailStep::open};
}

// The same, once open: the name may have changed hands since the look.
int holdingAFile(FileAccess& files, int fd, FailSegment segment) {
  struct stat info {};
  if (files.length(fd, info) != 0) {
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
  if (files.length(fd, info) != 0) {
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

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::size_t drivePrefixLength(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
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

void NameList::add(std::string_view name, EntryKind kind) {
  starts.push_back(static_cast<std::uint32_t>(text.size()));
  text += name;
  text += '\0';
  kinds.push_back(kind);
}

namespace {

// A copy that holds `room` more without growing.
template <typename Sequence>
void fitSequence(Sequence& sequence, std::size_t room) {
  Sequence fitted;
  fitted.reserve(sequence.size() + room);
  fitted.insert(fitted.end(), sequence.begin(), sequence.end());
  sequence.swap(fitted);
}

// Room for the files a run creates in a directory it indexed, its listing
// and its pages (one for every 56 icons), so that they never double the index.
std::size_t roomForCreatedFiles(std::size_t entries) { return entries / 32 + 16; }
constexpr std::size_t createdNameBytes = 16;

}  // namespace

void NameList::fitWithRoom(std::size_t entries, std::size_t bytes) {
  fitSequence(text, bytes);
  fitSequence(starts, entries);
  fitSequence(kinds, entries);
}

std::string_view NameList::at(std::size_t i) const {
  std::size_t start = starts[i];
  std::size_t end = i + 1 < starts.size() ? starts[i + 1] - 1 : text.size() - 1;
  return std::string_view(text).substr(start, end - start);
}

void DirectoryIndex::rebuild(NameList names) {
  names_ = std::move(names);
  std::size_t room = roomForCreatedFiles(names_.size());
  // Before the short names are made, which is when the index is largest.
  names_.fitWithRoom(room, room * createdNameBytes);
  shortNames_ = assignShortNames(names_.size(), [&](std::size_t i) { return names_.at(i); });
  sortOrders();
  fitWithRoom(room);
}

void DirectoryIndex::fitWithRoom(std::size_t entries) {
  fitSequence(shortNames_, entries);
  fitSequence(byName_, entries);
  fitSequence(byFolded_, entries);
  fitSequence(byShort_, entries);
}

void DirectoryIndex::rebuild(const std::vector<std::string>& names, const std::vector<bool>& special) {
  NameList list;
  for (std::size_t i = 0; i < names.size(); ++i)
    list.add(names[i], i < special.size() && special[i] ? EntryKind::noFileData : EntryKind::file);
  rebuild(std::move(list));
}

// The orders' comparisons, each written once: an entry against a key, for
// binary search, and two entries in the folded order, which keeps byte
// order among names that fold alike.
bool DirectoryIndex::nameBefore(std::uint32_t i, std::string_view key) const { return nameAt(i) < key; }
bool DirectoryIndex::foldedBefore(std::uint32_t i, std::string_view key) const { return foldedLess(nameAt(i), key); }
bool DirectoryIndex::shortNameBefore(std::uint32_t i, std::string_view key) const {
  return shortNames_[i].view() < key;
}
bool DirectoryIndex::foldedOrder(std::uint32_t a, std::uint32_t b) const {
  std::string_view x = nameAt(a);
  std::string_view y = nameAt(b);
  return foldedLess(x, y) || (!foldedLess(y, x) && x < y);
}

std::vector<std::uint32_t>::const_iterator DirectoryIndex::seek(const std::vector<std::uint32_t>& order,
                                                                std::string_view key, KeyBefore before) const {
  return std::lower_bound(order.begin(), order.end(), key,
                          [&](std::uint32_t i, std::string_view k) { return (this->*before)(i, k); });
}

void DirectoryIndex::sortOrders() {
  std::vector<std::uint32_t> all(names_.size());
  std::iota(all.begin(), all.end(), 0);
  byName_ = all;
  std::sort(byName_.begin(), byName_.end(), [&](auto a, auto b) { return nameAt(a) < nameAt(b); });
  byFolded_ = all;
  std::sort(byFolded_.begin(), byFolded_.end(), [&](auto a, auto b) { return foldedOrder(a, b); });
  byShort_.clear();
  for (std::uint32_t i : all)
    if (!shortNames_[i].empty()) byShort_.push_back(i);
  std::sort(byShort_.begin(), byShort_.end(),
            [&](auto a, auto b) { return shortNames_[a].view() < shortNames_[b].view(); });
}

void DirectoryIndex::addCreated(const std::string& name) {
  auto at = seek(byName_, name, &DirectoryIndex::nameBefore);
  if (at != byName_.end() && nameAt(*at) == name) return;
  std::string folded = foldLetters(name);
  auto holder = seek(byShort_, folded, &DirectoryIndex::shortNameBefore);
  bool shortFree = holder == byShort_.end() || shortNames_[*holder].view() != folded;
  auto index = static_cast<std::uint32_t>(names_.size());
  names_.add(name);
  shortNames_.push_back(isValidShortName(folded) && shortFree ? ShortName::of(folded) : ShortName{});
  byName_.insert(at, index);
  byFolded_.insert(std::upper_bound(byFolded_.begin(), byFolded_.end(), index,
                                    [&](std::uint32_t x, std::uint32_t y) { return foldedOrder(x, y); }),
                   index);
  if (!shortNames_.back().empty()) byShort_.insert(holder, index);
}

std::optional<std::string> DirectoryIndex::find(std::string_view component, Wanted wanted) const {
  auto exact = seek(byName_, component, &DirectoryIndex::nameBefore);
  if (exact != byName_.end() && nameAt(*exact) == component && acceptable(*exact, wanted))
    return std::string(nameAt(*exact));
  // The first of the names that fold alike, in byte order.
  for (auto folded = seek(byFolded_, component, &DirectoryIndex::foldedBefore);
       folded != byFolded_.end() && !foldedLess(component, nameAt(*folded)); ++folded)
    if (acceptable(*folded, wanted)) return std::string(nameAt(*folded));
  if (wanted == Wanted::ownName) return std::nullopt;
  std::string shortName = foldLetters(component);
  auto holder = seek(byShort_, shortName, &DirectoryIndex::shortNameBefore);
  if (holder != byShort_.end() && shortNames_[*holder].view() == shortName && acceptable(*holder, wanted))
    return std::string(nameAt(*holder));
  return std::nullopt;
}

DirectoryIndex& FileSystem::scanDirectory(const std::string& realDirectory) {
  ++scans_;
  // The old index goes first, so that a large directory is never held twice.
  std::shared_ptr<DirectoryIndex>& slot = indexes_[identityOf(realDirectory)];
  slot = std::make_shared<DirectoryIndex>();
  DirectoryIndex& index = *slot;
  DirectoryReader dir(access_, realDirectory);
  if (!dir.isOpen()) {
    // A directory we may search but not read still lets exact names through.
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
    names.add(name, scannedKind(dir.fd(), entry));
  }
  index.readable = true;
  index.isDirectory = true;
  index.rebuild(std::move(names));
  return index;
}

FileSystem::~FileSystem() {
  for (const auto& [identity, fd] : locks_) access_.close(fd);
}

const std::string& FileSystem::identityOf(const std::string& realDirectory) {
  auto known = identities_.find(realDirectory);
  if (known != identities_.end()) return known->second;
  struct stat info {};
  std::string identity =
      statHostPath(realDirectory, info) && S_ISDIR(info.st_mode) ? identityText(info) : "no directory " + realDirectory;
  return identities_.emplace(realDirectory, std::move(identity)).first->second;
}

DirectoryIndex& FileSystem::indexOf(const std::string& realDirectory) {
  auto it = indexes_.find(identityOf(realDirectory));
  if (it != indexes_.end()) return *it->second;
  return scanDirectory(realDirectory);
}

std::shared_ptr<const DirectoryIndex> FileSystem::currentIndex(const std::string& realDirectory) {
  auto it = indexes_.find(identityOf(realDirectory));
  if (it == indexes_.end() || mayHaveChanged(realDirectory, *it->second)) scanDirectory(realDirectory);
  return indexes_.at(identityOf(realDirectory));
}

EntryLook::EntryLook(const std::string& realDirectory)
    : fd_(openHostPath(realDirectory, O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

EntryLook::~EntryLook() {
  if (fd_ >= 0) ::close(fd_);
}

bool EntryLook::status(const std::string& name, struct stat& info) const {
  return fd_ >= 0 && ::fstatat(fd_, name.c_str(), &info, 0) == 0;
}

bool FileSystem::stillThere(const std::string& realDirectory) {
  struct stat info {};
  if (!statHostPath(realDirectory, info) || !S_ISDIR(info.st_mode)) return false;
  auto known = identities_.find(realDirectory);
  return known == identities_.end() || known->second == identityText(info);
}

void FileSystem::lockDirectory(const std::string& realDirectory, FailSegment segment) {
  const std::string& identity = identityOf(realDirectory);
  if (locks_.count(identity) != 0) return;
  int fd = access_.openPositioned(realDirectory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // A directory that may be written but not read cannot be locked; its
    // pages are written as before.
    if (errno == EACCES) return;
    throwHostError(errno, segment, FailStep::open, ErrorPlace::directoryPart);
  }
  if (access_.lockExclusive(fd) != 0) {
    int errorNumber = errno;
    access_.close(fd);
    // A file system without advisory locks: its pages are written as before.
    if (errorNumber == ENOLCK || errorNumber == EOPNOTSUPP || errorNumber == ENOSYS || errorNumber == EINVAL) return;
    throwHostError(errorNumber, segment, FailStep::open);
  }
  locks_.emplace(identity, fd);
}

bool FileSystem::mayHaveChanged(const std::string& realDirectory, const DirectoryIndex& index) {
  struct stat info {};
  if (!statHostPath(realDirectory, info)) return index.isDirectory;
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

void FileSystem::noteCreated(const std::string& realDirectory, const std::string& name) {
  DirectoryIndex& index = indexOf(realDirectory);
  index.addCreated(name);
  // Our own change should not make the next miss rescan the directory.
  struct stat info {};
  if (statHostPath(realDirectory, info)) {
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

std::optional<std::string> FileSystem::lookup(const std::string& realDirectory, std::string_view component,
                                              Wanted wanted) {
  if (component == "." || component == "..") return std::string(component);
  DirectoryIndex& index = indexOf(realDirectory);
  if (!index.readable) {
    if (!index.isDirectory) return std::nullopt;
    return std::string(component);  // unreadable: let the host try the name as written
  }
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
    std::optional<std::string> found = lookup(real, component);
    if (!found) return std::nullopt;
    if (*found == ".") continue;
    real = joinPath(real, *found);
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
  std::optional<std::string> found = lookup(resolved.directory, last, wanted);
  resolved.exists = found.has_value();
  resolved.name = found ? std::move(*found) : std::string(last);
  return resolved;
} catch (const DirectoryReadError& failure) {
  throwHostError(failure.errorNumber, segment, step, ErrorPlace::directoryPart);
}

int openPositioned(FileSystem& fs, std::string_view hostName, ByteFile::Purpose purpose, FailSegment segment,
                   std::int64_t* length) {
  bool page = purpose == ByteFile::Purpose::page;
  bool forWriting = purpose != ByteFile::Purpose::icon;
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

}  // namespace vardomel::platform

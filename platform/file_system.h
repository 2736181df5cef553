// The program's file names on a POSIX host: host-neutral names (either
// separator, drive prefixes, any letter case, 8.3 short names) are resolved
// into real paths, one component at a time, through an index of each
// directory that is made once per run and refreshed only on a miss.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/fatal_error.h"
#include "platform/byte_file.h"
#include "platform/file_access.h"
#include "platform/short_name.h"

namespace vardomel::platform {

// A host-neutral name taken apart.
struct HostName {
  bool absolute = false;
  std::vector<std::string> directories;  // components before the last
  std::string last;                      // empty when the name ends in a separator
};

HostName splitHostName(std::string_view name);

bool isSeparator(char c);

// Length of a leading drive prefix ("C:"), 0 when there is none.
std::size_t drivePrefixLength(std::string_view name);

std::string joinPath(const std::string& directory, const std::string& name);

// What a look-up may find: any entry; only one that can hold file data
// (pipes, devices and sockets are never opened as icons); or any entry by its
// own name only, exactly or with letters folded, never by a short name (a
// page must be the file its name says).
enum class Wanted { anyEntry, fileData, ownName };

// What an entry holds, as its scan found it (through a link where it is one).
enum class EntryKind : std::uint8_t {
  file,        // a regular file
  noFileData,  // a directory, pipe, device or socket
  nothing,     // a link that leads nowhere
};

// The names of a directory's entries as a scan yields them, kept compact:
// one text of every name, each followed by NUL, and where each starts.
struct NameList {
  std::string text;
  std::vector<std::uint32_t> starts;
  std::vector<EntryKind> kinds;

  void add(std::string_view name, EntryKind kind = EntryKind::file);
  std::size_t size() const { return starts.size(); }
  std::string_view at(std::size_t i) const;
  // Holds what it holds and room for `entries` more of `bytes` in all, and no
  // more: growing by doubling would leave up to half of it unused.
  void fitWithRoom(std::size_t entries, std::size_t bytes);
};

// The entries of one directory, with the three ways of finding one by name.
// Names are kept once, in one text, with three orders of 32-bit indices for
// binary search, and short names in slots of 12 bytes, so that a directory
// of 100,000 files costs about 4 MB and a look-up no scan.
class DirectoryIndex {
 public:
  void rebuild(NameList names);
  // Entry i is names[i]; special[i] marks an entry that holds no file data.
  void rebuild(const std::vector<std::string>& names, const std::vector<bool>& special = {});
  void addCreated(const std::string& name);
  std::optional<std::string> find(std::string_view component, Wanted wanted = Wanted::anyEntry) const;
  // Entry i, in the order the directory yielded them (as given to rebuild):
  // its name, what it holds, and its short name (empty for hidden names).
  std::size_t size() const { return names_.size(); }
  std::string_view nameAt(std::size_t i) const { return names_.at(i); }
  EntryKind kindAt(std::size_t i) const { return names_.kinds[i]; }
  std::string_view shortNameAt(std::size_t i) const { return shortNames_[i].view(); }

  bool readable = false;  // false: the host refused to list it
  bool isDirectory = false;
  timespec modified{};
  // The directory changed so shortly before the scan that a later change
  // may not move its time stamp: a miss must look again.
  bool racy = true;

 private:
  void sortOrders();
  // The short names and the orders: room for `entries` more.
  void fitWithRoom(std::size_t entries);
  bool nameBefore(std::uint32_t i, std::string_view key) const;
  bool foldedBefore(std::uint32_t i, std::string_view key) const;
  bool shortNameBefore(std::uint32_t i, std::string_view key) const;
  bool foldedOrder(std::uint32_t a, std::uint32_t b) const;
  using KeyBefore = bool (DirectoryIndex::*)(std::uint32_t, std::string_view) const;
  std::vector<std::uint32_t>::const_iterator seek(const std::vector<std::uint32_t>& order, std::string_view key,
                                                  KeyBefore before) const;
  bool acceptable(std::uint32_t i, Wanted wanted) const {
    return wanted != Wanted::fileData || names_.kinds[i] != EntryKind::noFileData;
  }

  NameList names_;
  std::vector<ShortName> shortNames_;
  std::vector<std::uint32_t> byName_;    // byte order of the names
  std::vector<std::uint32_t> byFolded_;  // by folded name, then byte order
  std::vector<std::uint32_t> byShort_;   // by short name, those that have one
};

// A directory's entries could not be read: the caller, which knows the
// step, reports `errorNumber`.
struct DirectoryReadError {
  int errorNumber;
};

struct ResolvedName {
  std::string directory;  // real path of the directory
  std::string name;       // real name when it exists, else as written
  bool exists = false;    // false: no entry of that name (as far as listing tells)
  std::string path() const { return joinPath(directory, name); }
};

class FileSystem {
 public:
  explicit FileSystem(FileAccess& access = hostFileAccess()) : access_(access) {}
  ~FileSystem();
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;

  // Every call on a file goes through it.
  FileAccess& access() { return access_; }

  // Resolves every directory component; a missing one is "Path not found".
  ResolvedName resolve(std::string_view hostName, FailSegment segment, FailStep step, Wanted wanted = Wanted::anyEntry);

  // Resolves the directory part only; nullopt when a component is missing.
  // A directory whose entries fail to be read throws DirectoryReadError.
  std::optional<std::string> resolveDirectory(const HostName& name);

  // The index of a directory as it is now: the one the run knows, unless
  // the directory may have changed since its scan, when it is scanned afresh
  // (the listing's view). Shared, so that forgetting the directory later
  // frees nothing still in use. An error while its entries are read throws
  // DirectoryReadError.
  std::shared_ptr<const DirectoryIndex> currentIndex(const std::string& realDirectory);

  // A file this run created: known to the index without a rescan.
  void noteCreated(const std::string& realDirectory, const std::string& name);

  // A name the index offered has gone: look again.
  void forgetDirectory(const std::string& realDirectory);

  // Whether the directory that `realDirectory` led to when it was first
  // used is still there under that name: not renamed, deleted or replaced.
  bool stillThere(const std::string& realDirectory);

  // Holds an exclusive advisory lock on the directory until the run ends, so
  // that no second run writes pages into it meanwhile; a lock another holds
  // is "Permission denied" at the given segment's open.
  void lockDirectory(const std::string& realDirectory, FailSegment segment);

  // Number of directory scans so far, and of passes that only sought a
  // page's name (for tests of the look-up cost).
  int scanCount() const { return scans_; }
  int nameSeekCount() const { return nameSeeks_; }

 private:
  std::optional<std::string> lookup(const std::string& realDirectory, std::string_view component,
                                    Wanted wanted = Wanted::anyEntry);
  bool mayHaveChanged(const std::string& realDirectory, const DirectoryIndex& index);
  bool refreshIfChanged(const std::string& realDirectory, DirectoryIndex& index);
  std::optional<std::string> seekOwnName(const std::string& realDirectory, std::string_view component);

  // A directory is known by its device and inode, whatever its spelling
  // (`ICONS/`, `./icons/`, `sub/../icons/`): one index, one scan. A path
  // that leads to no directory is known by its spelling.
  const std::string& identityOf(const std::string& realDirectory);
  // Scans `realDirectory` afresh into a new index, the old one let go first.
  DirectoryIndex& scanDirectory(const std::string& realDirectory);
  // The index of a directory, scanned on first use.
  DirectoryIndex& indexOf(const std::string& realDirectory);

  FileAccess& access_;
  std::map<std::string, std::string> identities_;                   // real path -> identity
  std::map<std::string, std::shared_ptr<DirectoryIndex>> indexes_;  // by identity
  std::map<std::string, int> locks_;                                // by identity: the locked directory's descriptor
  int scans_ = 0;
  int nameSeeks_ = 0;
  // The directory part of the last name resolved, and where it led: the
  // icons of a run share one.
  std::string lastHostDirectory_;
  std::string lastRealDirectory_;
};

// A directory held open for looking at its entries by name, through links:
// the status the listing's lines are made from.
class EntryLook {
 public:
  explicit EntryLook(const std::string& realDirectory);
  ~EntryLook();
  EntryLook(const EntryLook&) = delete;
  EntryLook& operator=(const EntryLook&) = delete;
  bool status(const std::string& name, struct stat& info) const;

 private:
  int fd_;
};

// Opens as the purpose says (ByteFile::Purpose); a failure throws a
// FatalError with the host error's text and the given segment. Where writing
// is wanted it opens for reading and writing, falling back to writing only
// and then to reading only where the host refuses. Returns -1 for a missing
// icon, which is read as empty; so is an icon that turns out, once open, to
// hold no file data. For an icon, `length` gets the length that look gave.
int openPositioned(FileSystem& fs, std::string_view hostName, ByteFile::Purpose purpose, FailSegment segment,
                   std::int64_t* length = nullptr);

}  // namespace vardomel::platform

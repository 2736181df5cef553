// The program's file names on a POSIX host: host-neutral names (either
// separator, drive prefixes, any letter case, 8.3 short names) are resolved
// into real paths, one component at a time, through an index of each
// directory that is made once per run and refreshed only on a miss.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "common/fatal_error.h"
#include "platform/io/file_access.h"
#include "platform/names/directory_index.h"
#include "platform/names/host_name.h"

namespace vardomel::platform {

// A directory's entries could not be read: the caller, which knows the
// step, reports `errorNumber`.
struct DirectoryReadError {
  int errorNumber;
};

// Whether a host error says that a name leads to nothing there: no such
// entry, a component that is no directory, or a loop of links. Any other
// failure is no answer about the name.
bool leadsNowhere(int errorNumber);

struct ResolvedName {
  std::string directory;  // real path of the directory
  std::string name;       // real name when it exists, else as written
  bool exists = false;    // false: no entry of that name (as far as listing tells)
  bool link = false;      // the entry itself is a symbolic link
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
  // A directory whose entries fail to be read, or that fails to open for
  // another reason than leading nowhere (also when scanned again), throws
  // DirectoryReadError.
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
  // A directory that cannot be locked (one that may be written but not
  // read, a file system without advisory locks) is written unlocked, and
  // said once.
  void lockDirectory(const std::string& realDirectory, FailSegment segment);
  // The canonical path of a directory (every link, `.` and `..` resolved);
  // nullopt when the host cannot give one. The last one asked is kept: the
  // icons of a run share their folder.
  std::optional<std::string> canonicalDirectory(const std::string& realDirectory);

  // True once after the first directory that could not be locked.
  bool takeUnlockedNotice() { return std::exchange(unlockedNotice_, false); }

  // Number of directory scans so far, and of passes that only sought a
  // page's name (for tests of the look-up cost).
  int scanCount() const { return scans_; }
  std::size_t indexesHeld() const { return indexes_.size(); }
  std::size_t spellingsHeld() const { return identities_.size(); }
  static constexpr std::size_t maxIndexes = 64;
  static constexpr std::size_t maxSpellings = 4096;
  int nameSeekCount() const { return nameSeeks_; }

 private:
  struct Found {
    std::string name;
    bool link = false;
  };
  std::optional<Found> lookup(const std::string& realDirectory, std::string_view component,
                              Wanted wanted = Wanted::anyEntry);
  std::optional<std::string> lookupName(const std::string& realDirectory, std::string_view component, Wanted wanted);
  bool mayHaveChanged(const std::string& realDirectory, const DirectoryIndex& index);
  bool refreshIfChanged(const std::string& realDirectory, DirectoryIndex& index);
  std::optional<std::string> seekOwnName(const std::string& realDirectory, std::string_view component);
  // Scans again a directory whose open failed at its scan for another reason
  // than leading nowhere; true when the fresh index is to be asked again.
  bool scanAgainIfFailed(const std::string& realDirectory);

  // A directory is known by its device and inode, whatever its spelling
  // (`ICONS/`, `./icons/`, `sub/../icons/`): one index, one scan. A path
  // that leads to no directory is known by its spelling.
  std::string identityOf(const std::string& realDirectory);
  // Scans `realDirectory` afresh into a new index, the old one let go first.
  DirectoryIndex& scanDirectory(const std::string& realDirectory);
  // The index of a directory, scanned on first use.
  DirectoryIndex& indexOf(const std::string& realDirectory);

  // An index kept, and when it was last asked for.
  struct Held {
    std::shared_ptr<DirectoryIndex> index;
    std::uint64_t lastUse = 0;
  };

  FileAccess& access_;
  // Both bounded, so that no command line or directory tree grows them
  // without limit: a spelling is looked at again once forgotten, and the
  // index asked for longest ago goes first (the icons' own is asked for at
  // every icon, and whoever still holds one keeps it alive).
  std::map<std::string, std::string> identities_;  // real path -> identity
  std::map<std::string, Held> indexes_;            // by identity
  std::uint64_t uses_ = 0;
  std::map<std::string, int> locks_;  // by identity: the locked directory's descriptor
  std::set<std::string> unlocked_;    // by identity: those that could not be locked
  bool unlockedNotice_ = false;
  std::string canonicalAsked_;
  std::optional<std::string> canonicalFound_;
  int scans_ = 0;
  int nameSeeks_ = 0;
  // The directory part of the last name resolved, and where it led: the
  // icons of a run share one.
  std::string lastHostDirectory_;
  std::string lastRealDirectory_;
};

// What the listing's line of a file is made from.
struct EntryFacts {
  bool regular = false;  // through a link where it is one
  long long size = 0;
  long long modifiedSeconds = 0;
};

// A directory held open for looking at its entries by name. Its open and
// its looks throw DirectoryReadError for any failure but leading nowhere.
class EntryLook {
 public:
  EntryLook(FileAccess& access, const std::string& realDirectory);
  ~EntryLook();
  EntryLook(const EntryLook&) = delete;
  EntryLook& operator=(const EntryLook&) = delete;
  // nullopt: no such entry (or directory), or a link that leads nowhere.
  std::optional<EntryFacts> facts(const std::string& name) const;

 private:
  FileAccess& access_;
  int fd_;
};

}  // namespace vardomel::platform

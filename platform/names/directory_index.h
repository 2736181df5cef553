// The entries of one directory as a scan found them, and the three ways of
// finding one by name: exactly, with letters folded, by its 8.3 short name.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/names/short_name.h"

namespace vardomel::platform {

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
  std::vector<bool> links;  // the entry itself is a symbolic link

  void add(std::string_view name, EntryKind kind = EntryKind::file, bool link = false);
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
  // Whether the entry of exactly this name is a symbolic link.
  bool isLink(std::string_view name) const;
  std::string_view shortNameAt(std::size_t i) const { return shortNames_[i].view(); }

  bool readable = false;  // false: the host refused to list it
  int openError = 0;      // why, when it did: the host's error number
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

}  // namespace vardomel::platform

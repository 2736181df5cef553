// What the index of a run says about a file: the real name its host-neutral
// name leads to, its size and time, and the relative way from the page
// directory to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/fatal_error.h"

namespace vardomel::platform {

class FileSystem;

struct FileFacts {
  std::string directory;  // real path of its directory
  std::string name;       // the real name when it exists, else as written
  bool found = false;     // a regular file (also at the end of a link) is there
  std::int64_t size = 0;
  std::string modified;  // as modifiedText gives it
};

// Found as an icon is (exactly, letters folded, or by its short name).
FileFacts lookAtFile(FileSystem& fs, std::string_view hostName, FailSegment segment);

// A file's time `seconds` since the epoch as the index shows it: local time,
// "2024-05-01 12:34:56", or "out of range" where that form cannot hold it.
std::string modifiedText(std::int64_t seconds);

// The real name of a page or the index: found by its own name only.
std::string ownRealName(FileSystem& fs, std::string_view hostName, FailSegment segment);

// The real directory `hostName` (a name with or without a last component)
// lies in.
std::string realDirectoryOf(FileSystem& fs, std::string_view hostName, FailSegment segment);

// The way from directory `from` to directory `to` as a path that ends in
// '/' (empty when they are one), made of the two directories' canonical
// paths, so that links and `..` on the way do not mislead it. When either has
// none (too long, gone), `to` itself, made absolute.
std::string wayBetween(const std::string& from, const std::string& to);

// The same for two canonical absolute paths, without the host.
std::string relativeWay(std::string_view from, std::string_view to);

}  // namespace vardomel::platform

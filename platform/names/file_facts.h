// What the index of a run says about a file: the real name its host-neutral
// name leads to, its size and time, and the relative way from the page
// directory, as the user reached it, to it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/fatal_error.h"

namespace vardomel::platform {

class FileAccess;
class FileSystem;

struct FileFacts {
  std::string directory;  // real path of its directory
  std::string name;       // the real name when it exists, else as written
  bool found = false;     // a regular file (also at the end of a link) is there
  std::int64_t size = 0;
  std::string modified;  // as modifiedText gives it
};

// Found as an icon is (exactly, letters folded, or by its short name): for
// an icon the run never opened (after a stop). One that was opened is told
// by what its open found.
FileFacts lookAtFile(FileSystem& fs, std::string_view hostName, FailSegment segment);

// A file's time `seconds` since the epoch as the index shows it: local time,
// "2024-05-01 12:34:56", or "out of range" where that form cannot hold it.
std::string modifiedText(std::int64_t seconds);

// The way from the page folder `from` to the icons' folder `to` (both as
// resolved: relative to the current directory, or absolute) as a path that
// ends in '/' (empty when they are one). A browser resolves it lexically
// from the path the index was opened by, so it is made for the page folder
// as the user reached it (folderAsReached, with the shell's PWD) and leads
// there to the folder the icons were read from, links and `..` on either
// side included. nullopt when the icons' folder has no canonical path (too
// long for the host, gone): then no way is sure to lead there.
std::optional<std::string> wayBetween(FileAccess& access, const std::string& from, const std::string& to);

// The current directory as the user reached it: `pwd` (the shell's PWD)
// when it is a logical path that names the current directory (the same
// device and inode), else its canonical path; nullopt when neither can be
// had.
std::optional<std::string> currentDirectoryAsReached(FileAccess& access, const char* pwd);

// A folder (as resolved) as the user reached it: the logical current
// directory joined with it, lexically normal, when that names the folder;
// else its canonical path; nullopt when neither can be had.
std::optional<std::string> folderAsReached(FileAccess& access, const std::string& folder, const char* pwd);

// As `pwd -L` takes PWD: absolute, without `.` or `..` components.
bool isLogicalPath(std::string_view path);

// `path` made absolute from the absolute `base` and normalized as a browser
// does it: no empty or `.` components, each `..` takes the one before it (at
// the root there is none to take).
std::string lexicalPath(std::string_view base, std::string_view path);

// The way from the lexically normal folder `from` to the canonical folder
// `to`: up to the deepest lexical ancestor A of `from` (itself included)
// whose canonical path, by `canonicalOf` (nullopt: none to be had), is `to`
// or above it, then down the part of `to` below it. Resolved lexically from
// `from` it reaches A, and the host takes A to its canonical path, so it
// leads to `to` whatever links `from` holds.
std::string wayFromLogical(std::string_view from, std::string_view to,
                           const std::function<std::optional<std::string>(const std::string&)>& canonicalOf);

// The way between two canonical absolute paths, without the host.
std::string relativeWay(std::string_view from, std::string_view to);

}  // namespace vardomel::platform

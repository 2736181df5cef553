#include "platform/names/file_facts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/io/file_access.h"
#include "platform/names/file_system.h"
#include "platform/names/file_time.h"

namespace vardomel::platform {
namespace {

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    std::size_t cut = path.find('/');
    std::string_view part = path.substr(0, cut);
    if (!part.empty()) parts.push_back(part);
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 1);
  }
  return parts;
}

std::optional<std::string> canonicalOf(FileAccess& access, const std::string& path) {
  std::string canonical;
  if (access.canonicalPath(path, canonical) != 0) return std::nullopt;
  return canonical;
}

bool sameDirectory(FileAccess& access, const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return access.lookAt(a, first, true) == 0 && access.lookAt(b, second, true) == 0 && S_ISDIR(first.st_mode) &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The components of `path` below those of `above`, when `above` is `path`
// or one of its ancestors (both canonical).
std::optional<std::vector<std::string_view>> partBelow(std::string_view above, std::string_view path) {
  std::vector<std::string_view> top = components(above);
  std::vector<std::string_view> all = components(path);
  if (top.size() > all.size() || !std::equal(top.begin(), top.end(), all.begin())) return std::nullopt;
  return std::vector<std::string_view>(all.begin() + static_cast<std::ptrdiff_t>(top.size()), all.end());
}

}  // namespace

FileFacts lookAtFile(FileSystem& fs, std::string_view hostName, FailSegment segment) {
  ResolvedName resolved = fs.resolve(hostName, segment, FailStep::open, Wanted::fileData);
  FileFacts facts;
  facts.directory = resolved.directory;
  facts.name = resolved.name;
  struct stat info {};
  if (resolved.exists && fs.access().lookAt(resolved.path(), info, true) == 0 && S_ISREG(info.st_mode)) {
    facts.found = true;
    facts.size = static_cast<std::int64_t>(info.st_size);
    facts.modified = modifiedText(info.st_mtim.tv_sec);
  }
  return facts;
}

std::string modifiedText(std::int64_t seconds) {
  std::optional<LocalTime> local = shownLocalTime(seconds);
  if (!local) return std::string(timeOutOfRange);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local->year, local->month, local->day, local->hour,
                local->minute, local->second);
  return text;
}

std::string relativeWay(std::string_view from, std::string_view to) {
  std::vector<std::string_view> a = components(from);
  std::vector<std::string_view> b = components(to);
  std::size_t common = 0;
  while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
  std::string way;
  for (std::size_t i = common; i < a.size(); ++i) way += "../";
  for (std::size_t i = common; i < b.size(); ++i) {
    way += b[i];
    way += '/';
  }
  return way;
}

bool isLogicalPath(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  for (std::string_view part : components(path))
    if (part == "." || part == "..") return false;
  return true;
}

std::string lexicalPath(std::string_view base, std::string_view path) {
  std::vector<std::string_view> parts;
  auto take = [&](std::string_view from) {
    for (std::string_view part : components(from)) {
      if (part == ".") continue;
      if (part != "..")
        parts.push_back(part);
      else if (!parts.empty())
        parts.pop_back();
    }
  };
  if (path.empty() || path.front() != '/') take(base);
  take(path);
  std::string normal;
  for (std::string_view part : parts) {
    normal += '/';
    normal += part;
  }
  return normal.empty() ? "/" : normal;
}

std::string wayFromLogical(std::string_view from, std::string_view to,
                           const std::function<std::optional<std::string>(const std::string&)>& canonicalOf) {
  std::vector<std::string_view> parts = components(from);
  auto wayThrough = [&](std::size_t depth, const std::vector<std::string_view>& below) {
    std::string way;
    for (std::size_t i = depth; i < parts.size(); ++i) way += "../";
    for (std::string_view part : below) {
      way += part;
      way += '/';
    }
    return way;
  };
  for (std::size_t depth = parts.size(); depth > 0; --depth) {
    std::string ancestor;
    for (std::size_t i = 0; i < depth; ++i) {
      ancestor += '/';
      ancestor += parts[i];
    }
    // An ancestor without a canonical path is passed over: climbing past it
    // to one that has one is as good.
    std::optional<std::string> canonical = canonicalOf(ancestor);
    std::optional<std::vector<std::string_view>> below;
    if (canonical) below = partBelow(*canonical, to);
    if (below) return wayThrough(depth, *below);
  }
  // The root is its own canonical path, above every other.
  return wayThrough(0, components(to));
}

std::optional<std::string> currentDirectoryAsReached(FileAccess& access, const char* pwd) {
  if (pwd != nullptr && isLogicalPath(pwd) && sameDirectory(access, pwd, ".")) return lexicalPath("/", pwd);
  return canonicalOf(access, ".");
}

std::optional<std::string> folderAsReached(FileAccess& access, const std::string& folder, const char* pwd) {
  if (std::optional<std::string> here = currentDirectoryAsReached(access, pwd)) {
    // `link/..` is the link's target's parent to the host, not `.`: the
    // lexical path counts only when it leads to the folder itself.
    std::string logical = lexicalPath(*here, folder);
    if (sameDirectory(access, logical, folder)) return logical;
  }
  return canonicalOf(access, folder);
}

std::optional<std::string> wayBetween(FileAccess& access, const std::string& from, const std::string& to) {
  std::optional<std::string> realTo = canonicalOf(access, to);
  if (!realTo) return std::nullopt;
  // The index is opened by the path the user reached its folder by
  // (file:///home/u/work/VARDOM.HTM when /home/u/work is a link to
  // /data/work), and the browser climbs `..` from there lexically, so the
  // way is made for that path. One way for both that and the physical path
  // would have to climb to the root and name the icons' folder whole, which
  // no longer holds once pages and icons are moved together; so where the
  // two differ, the logical path wins.
  std::optional<std::string> logicalFrom = folderAsReached(access, from, std::getenv("PWD"));
  if (!logicalFrom) return std::nullopt;
  return wayFromLogical(*logicalFrom, *realTo,
                        [&](const std::string& ancestor) { return canonicalOf(access, ancestor); });
}

}  // namespace vardomel::platform

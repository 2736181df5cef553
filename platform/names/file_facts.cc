#include "platform/names/file_facts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "platform/names/file_system.h"
#include "platform/names/file_time.h"

namespace vardomel::platform {
namespace {

std::optional<std::string> canonical(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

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

std::string absolute(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  std::vector<char> buffer(PATH_MAX);
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return path;
  return joinPath(buffer.data(), path);
}

}  // namespace

FileFacts lookAtFile(FileSystem& fs, std::string_view hostName, FailSegment segment) {
  ResolvedName resolved = fs.resolve(hostName, segment, FailStep::open, Wanted::fileData);
  FileFacts facts;
  facts.directory = resolved.directory;
  facts.name = resolved.name;
  struct stat info {};
  if (resolved.exists && statHostPath(resolved.path(), info) && S_ISREG(info.st_mode)) {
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

std::string ownRealName(FileSystem& fs, std::string_view hostName, FailSegment segment) {
  return fs.resolve(hostName, segment, FailStep::open, Wanted::ownName).name;
}

std::string realDirectoryOf(FileSystem& fs, std::string_view hostName, FailSegment segment) {
  return fs.resolve(hostName, segment, FailStep::open, Wanted::ownName).directory;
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

std::string wayBetween(const std::string& from, const std::string& to) {
  std::optional<std::string> realFrom = canonical(from);
  std::optional<std::string> realTo = canonical(to);
  if (realFrom && realTo) return relativeWay(*realFrom, *realTo);
  std::string way = absolute(to);
  if (way.back() != '/') way += '/';
  return way;
}

}  // namespace vardomel::platform

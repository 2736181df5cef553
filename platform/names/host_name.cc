/*
 * Splits a host name by its characters alone, without asking the file system: the drive prefix
 * comes off first, then either separator ends a component.
 */
#include "platform/names/host_name.h"

namespace vardomel::platform {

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
      // Empty components are dropped, so C:\a//b.ico gives the one directory a and the last
      // component b.ico.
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
  // An empty directory adds no slash, which would turn a relative name into one from the root.
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + '/' + name;
}

}  // namespace vardomel::platform

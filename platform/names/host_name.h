// Host-neutral names taken apart: either separator, a drive prefix.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

}  // namespace vardomel::platform

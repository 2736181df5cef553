// 8.3 short names, as the listing shows them and as file names may be looked
// up by them.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

namespace vardomel::platform {

// Whether `folded` is a valid 8.3 name: a base of 1 to 8 characters, perhaps a
// dot and an extension of 1 to 3, all from the short-name character set.
bool isValidShortName(std::string_view folded);

// Names beginning with a dot are hidden: never listed, no short name.
inline bool isHiddenName(std::string_view name) { return !name.empty() && name[0] == '.'; }

// A short name in a slot of its own size: at most 12 characters, the rest
// NUL; all NUL for none. A directory of 100,000 entries keeps them in 1.2 MB.
struct ShortName {
  static constexpr std::size_t capacity = 12;
  std::array<char, capacity> chars{};

  static ShortName of(std::string_view name);
  std::string_view view() const {
    return {chars.data(), static_cast<std::size_t>(std::find(chars.begin(), chars.end(), '\0') - chars.begin())};
  }
  bool empty() const { return chars[0] == '\0'; }
  bool operator==(const ShortName&) const = default;
};

// The short names of all entries of one directory, index for index, entry i
// named nameAt(i); hidden names get none (as does a name for which no
// numeric tail is left, which takes ten million look-alikes).
std::vector<ShortName> assignShortNames(std::size_t count, const std::function<std::string_view(std::size_t)>& nameAt);
std::vector<std::string> assignShortNames(const std::vector<std::string>& names);

}  // namespace vardomel::platform

// 8.3 short names, as the listing shows them and as file names may be looked
// up by them.
#pragma once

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

// The short names of all entries of one directory, index for index; hidden
// names get an empty short name (as does a name for which no numeric tail is
// left, which takes ten million look-alikes).
std::vector<std::string> assignShortNames(const std::vector<std::string>& names);

}  // namespace vardomel::platform

// The texts that --help and --version print, lines ended by a bare LF as
// other POSIX tools write theirs (the catalogue's own console keeps CR LF).
#pragma once

#include <string_view>

namespace vardomel {

// One line per keyword: the keyword with its values, what it does, an example.
extern const std::string_view usageText;

// Follows the line "vardomel VERSION".
extern const std::string_view licenceLine;

}  // namespace vardomel

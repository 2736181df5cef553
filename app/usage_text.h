// The texts that --help and --version print, lines ended by a bare LF as
// other POSIX tools write theirs (the catalogue's own console keeps CR LF).
#pragma once

#include <cstddef>
#include <string_view>

namespace vardomel {

// One line per keyword: the keyword with its values, what it does, an example.
extern const std::string_view usageText;

// Follows the line "vardomel VERSION".
extern const std::string_view licenceLine;

// Follows the licence: then one line per reader, its name, its package and
// the version CHECK=ALL's model of it is of, the package in this column.
extern const std::string_view readersLine;
inline constexpr std::size_t readerColumn = 15;

}  // namespace vardomel

// A file's modification time as the local calendar shows it: the one
// conversion behind the listing's date and the index's "modified" text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vardomel::platform {

// The years a time is shown in: the index writes the year in four digits and
// the listing its last two, so a year outside these would come out garbled.
inline constexpr long long firstShownYear = 0;
inline constexpr long long lastShownYear = 9999;

// Said in place of a time that cannot be shown; no comma and no double quote,
// since the listing is read back as items split at commas.
inline constexpr std::string_view timeOutOfRange = "out of range";

struct LocalTime {
  int year;    // firstShownYear to lastShownYear
  int month;   // 1 to 12
  int day;     // 1 to 31
  int hour;    // 0 to 23
  int minute;  // 0 to 59
  int second;  // 0 to 60
};

// `seconds` since the epoch in the local time zone; none when the host
// cannot convert it or its year is outside the shown years.
std::optional<LocalTime> shownLocalTime(std::int64_t seconds);

}  // namespace vardomel::platform

#include "platform/names/file_time.h"

#include <ctime>
#include <limits>

namespace vardomel::platform {
namespace {

constexpr long long tmYearBase = 1900;

}  // namespace

std::optional<LocalTime> shownLocalTime(std::int64_t seconds) {
  // A time_t narrower than the seconds would wrap them to another time.
  if constexpr (sizeof(std::time_t) < sizeof seconds) {
    if (seconds < std::numeric_limits<std::time_t>::min() || seconds > std::numeric_limits<std::time_t>::max())
      return std::nullopt;
  }
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm local{};
  // A failed conversion may leave plausible fields behind (a year wrapped
  // into range), so only its result tells.
  if (localtime_r(&when, &local) == nullptr) return std::nullopt;
  const long long year = tmYearBase + local.tm_year;
  if (year < firstShownYear || year > lastShownYear) return std::nullopt;
  return LocalTime{static_cast<int>(year), local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace vardomel::platform

// Looks at each icon's header for the one known defect (a size word of 728
// where 744 belongs), reports it, and repairs it in place when asked and the
// file is otherwise exactly of the accepted form.
#pragma once

#include <string_view>

#include "common/run_records.h"
#include "console/console_writer.h"
#include "platform/io/byte_file.h"

namespace vardomel {

enum class InspectionOutcome { sound, reported, repaired, notRepairable };

// `note`, when not empty, is said on the icon's line of a sound icon: why
// it was read as empty.
InspectionOutcome inspectIcon(platform::ByteFile& iconFile, std::string_view path, bool repairIcons,
                              RunCounters& counters, ConsoleWriter& console, std::string_view note = {});

}  // namespace vardomel

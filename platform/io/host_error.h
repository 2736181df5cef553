// How a host failure is named in the fatal error report.
#pragma once

#include "common/fatal_error.h"

namespace vardomel::platform {

// Where the failure hit: a missing directory in the name reads differently
// from a missing file.
enum class ErrorPlace { directoryPart, lastComponent };

const char* errorTextFor(int errorNumber, ErrorPlace place = ErrorPlace::lastComponent);

[[noreturn]] void throwHostError(int errorNumber, FailSegment segment, FailStep step,
                                 ErrorPlace place = ErrorPlace::lastComponent);

}  // namespace vardomel::platform

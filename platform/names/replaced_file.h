// A file written whole and only then put in place: made under a temporary
// name in its directory and renamed over the old one, so that a run that is
// interrupted leaves the old file as it was and never half of a new one.
#pragma once

#include <functional>
#include <string_view>

#include "common/fatal_error.h"

namespace vardomel::platform {

class FileSystem;

// Hands out the file's text, piece by piece.
using TextSink = std::function<void(std::string_view)>;

// Writes what `produce` hands out under `hostName`, found by its own name
// only (exactly or with letters folded), in the directory the run holds
// locked. The temporary file is created exclusively and never through a
// link, and an ending signal removes it; a link, directory, pipe, device or
// socket under the final name is "Path/File access error" at the segment's
// open, before anything is written. Every failure is thrown with the given
// segment, the temporary file removed.
void replaceWholeFile(FileSystem& fs, std::string_view hostName, const std::function<void(const TextSink&)>& produce,
                      FailSegment segment);

}  // namespace vardomel::platform

// The run's temporary files, the listing and the index being written: each
// created exclusively, never through a link, open for writing and for
// reading back; from its creation until it is removed or renamed into place,
// a signal that ends the run removes it.
#pragma once

#include <string>

#include "common/fatal_error.h"
#include "platform/process/process.h"

namespace vardomel::platform {

class FileAccess;

// How many numbers a temporary name ("icon~N.$$$", "VARDOM.HTM~N.$$$") is
// sought among before the run gives up with "Too many files": a directory
// that answers every name as taken (one that may be written but not read, a
// file system that lies) must end the search, never spin.
inline constexpr long temporaryNumbers = 100'000;

// The new file's descriptor, open for reading and writing; -1 when a file
// of that name exists in any form (a dangling link included) and nothing
// was made. Other failures are thrown as the segment's create error.
int createTemporaryFile(FileAccess& access, const std::string& name, TemporaryFile which = TemporaryFile::listing,
                        FailSegment segment = FailSegment::listing);

// Deletes it, which a signal then no longer does. Gives the host's error
// number, 0 when it went.
int removeTemporaryFile(FileAccess& access, const std::string& name, TemporaryFile which = TemporaryFile::listing);

}  // namespace vardomel::platform

// The run's one temporary file, the listing: created exclusively in the
// current directory, never through a link, open for writing and for reading
// back; from its creation until it is removed, a signal that ends the run
// removes it.
#pragma once

#include <string>

namespace vardomel::platform {

class FileAccess;

// The new file's descriptor, open for reading and writing; -1 when a file
// of that name exists in any form (a dangling link included) and nothing
// was made. Other failures are thrown as the listing's create error.
int createTemporaryFile(FileAccess& access, const std::string& name);

// Deletes it, which a signal then no longer does; a missing one is "File
// not found".
void removeTemporaryFile(FileAccess& access, const std::string& name);

}  // namespace vardomel::platform

#include "platform/process/temporary_file.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/io/file_access.h"
#include "platform/io/host_error.h"

namespace vardomel::platform {

int createTemporaryFile(FileAccess& access, const std::string& name, TemporaryFile which, FailSegment segment) {
  int fd;
  int createError = 0;  // before the held signals' release can touch errno
  {
    // The file and the note of it come and go together.
    EndingSignalsHeld held;
    fd = access.createExclusive(name, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0)
      noteTemporaryFile(name, which);
    else
      createError = errno;
  }
  if (fd < 0 && createError == EEXIST) return -1;
  if (fd < 0) throwHostError(createError, segment, FailStep::create, ErrorPlace::directoryPart);
  return fd;
}

int removeTemporaryFile(FileAccess& access, const std::string& name, TemporaryFile which) {
  int failure = 0;
  EndingSignalsHeld held;
  if (access.remove(name) != 0) failure = errno;
  forgetTemporaryFile(which);
  return failure;
}

}  // namespace vardomel::platform

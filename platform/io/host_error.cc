/*
 * Maps host error numbers to the program's own error texts and throws them with the segment and
 * step the caller names.
 */
#include "platform/io/host_error.h"

#include <cerrno>

namespace vardomel::platform {

const char* errorTextFor(int errorNumber, ErrorPlace place) {
  switch (errorNumber) {
    case ENOENT:
      // A missing last component is a file that had to exist.
      return place == ErrorPlace::directoryPart ? errortext::pathNotFound : errortext::fileNotFound;
    // Unlike ENOENT, this gives the same text whichever part of the path it came from.
    case ENOTDIR:
      return errortext::pathNotFound;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return errortext::badFileName;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return errortext::diskFull;
    case EBADF:
    case EISDIR:
      return errortext::accessError;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EBUSY:
    // On Linux EWOULDBLOCK is the same number, so a lock held by another also ends here.
    case EAGAIN:
      return errortext::permissionDenied;
    case EMFILE:
    case ENFILE:
      return errortext::tooManyFiles;
    case ENXIO:
    case ENODEV:
      return errortext::diskNotReady;
    case EMEDIUMTYPE:
    case ENOMEDIUM:
      return errortext::mediaError;
    case ENOMEM:
      return errortext::outOfMemory;
    // Numbers not listed above, EIO among them, share this text.
    default:
      return errortext::ioError;
  }
}

void throwHostError(int errorNumber, FailSegment segment, FailStep step, ErrorPlace place) {
  throw FatalError{errorTextFor(errorNumber, place), segment, step};
}

}  // namespace vardomel::platform

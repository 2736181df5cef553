#include "platform/names/replaced_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/io/file_access.h"
#include "platform/io/host_error.h"
#include "platform/names/file_open.h"
#include "platform/names/file_system.h"
#include "platform/process/process.h"
#include "platform/process/temporary_file.h"

namespace vardomel::platform {
namespace {

// The temporary file: "<name>~N.$$$" with the first free N.
struct Temporary {
  std::string path;
  int fd = -1;
};

Temporary createTemporary(FileAccess& access, const ResolvedName& target, FailSegment segment) {
  for (long n = 1; n <= temporaryNumbers; ++n) {
    Temporary made{joinPath(target.directory, target.name + "~" + std::to_string(n) + ".$$$")};
    made.fd = createTemporaryFile(access, made.path, TemporaryFile::index, segment);
    if (made.fd >= 0) return made;
  }
  throw FatalError{errortext::tooManyFiles, segment, FailStep::create};
}

}  // namespace

void replaceWholeFile(FileSystem& fs, std::string_view hostName, const std::function<void(const TextSink&)>& produce,
                      FailSegment segment) {
  ResolvedName target = fs.resolve(hostName, segment, FailStep::open, Wanted::ownName);
  fs.lockDirectory(target.directory, segment);
  FileAccess& access = fs.access();
  std::optional<mode_t> oldMode = refuseAnythingButAFile(access, target.path(), segment);
  Temporary temporary = createTemporary(access, target, segment);
  try {
    // The new file keeps the old one's permissions: a private index stays
    // private, a read-only one read-only. Set before anything is written.
    if (oldMode && access.changeMode(temporary.fd, *oldMode) != 0) throwHostError(errno, segment, FailStep::create);
    std::int64_t offset = 0;
    produce([&](std::string_view piece) {
      writeFully(access, temporary.fd, offset, piece, segment);
      offset += static_cast<std::int64_t>(piece.size());
    });
    int fd = temporary.fd;
    temporary.fd = -1;
    closeFile(access, fd, segment);
    // Looked at again: the name may have changed hands while we wrote.
    refuseAnythingButAFile(access, target.path(), segment);
    int renameError = 0;
    {
      EndingSignalsHeld held;
      if (access.rename(temporary.path, target.path()) == 0)
        forgetTemporaryFile(TemporaryFile::index);
      else
        renameError = errno;
    }
    if (renameError != 0) throwHostError(renameError, segment, FailStep::create);
  } catch (...) {
    if (temporary.fd >= 0) access.close(temporary.fd);
    removeTemporaryFile(access, temporary.path, TemporaryFile::index);
    throw;
  }
  if (!target.exists) fs.noteCreated(target.directory, target.name);
}

}  // namespace vardomel::platform

/*
 * Replaces a file by way of a temporary one beside it. The constructor resolves the target, locks
 * its directory, checks what stands there and opens the temporary file; add gathers text and
 * writes it out in pieces; putInPlace writes the rest, closes and renames. Until inPlace_ is set,
 * a failure ends in abandon, which removes the temporary file.
 */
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

Temporary createTemporary(FileAccess& access, const ResolvedName& target, TemporaryFile which, FailSegment segment) {
  for (long n = 1; n <= temporaryNumbers; ++n) {
    Temporary made{joinPath(target.directory, target.name + "~" + std::to_string(n) + ".$$$")};
    // A negative descriptor moves on to the next number: with ~1 and ~2 taken, the third round
    // makes VARDOM.HTM~3.$$$.
    made.fd = createTemporaryFile(access, made.path, which, segment);
    if (made.fd >= 0) return made;
  }
  throw FatalError{errortext::tooManyFiles, segment, FailStep::create};
}

// What is gathered before it is written: large enough for few writes, small
// enough that a long file is never held.
constexpr std::size_t gatheredBytes = std::size_t{64} * 1024;

}  // namespace

ReplacingFile::ReplacingFile(FileSystem& fs, std::string_view hostName, FailSegment segment, TemporaryFile which)
    : fs_(fs), segment_(segment), which_(which) {
  target_ = fs.resolve(hostName, segment, FailStep::open, Wanted::ownName);
  fs.lockDirectory(target_.directory, segment);
  FileAccess& access = fs.access();
  std::optional<mode_t> oldMode = refuseAnythingButAFile(access, target_.path(), segment);
  Temporary temporary = createTemporary(access, target_, which, segment);
  temporaryPath_ = temporary.path;
  fd_ = temporary.fd;
  // The new file keeps the old one's permissions: a private index stays
  // private, a read-only one read-only. Set before anything is written.
  if (oldMode && access.changeMode(fd_, *oldMode) != 0) {
    // errno is saved before abandon's calls can change it, and abandon is called here because a
    // constructor that throws runs no destructor.
    int errorNumber = errno;
    abandon();
    throwHostError(errorNumber, segment, FailStep::create);
  }
}

ReplacingFile::~ReplacingFile() {
  if (!inPlace_) abandon();
}

void ReplacingFile::abandon() {
  FileAccess& access = fs_.access();
  if (fd_ >= 0) access.close(fd_);
  fd_ = -1;
  if (!temporaryPath_.empty()) removeTemporaryFile(access, temporaryPath_, which_);
  temporaryPath_.clear();
}

void ReplacingFile::writeGathered() {
  // written_ is the offset of this piece and advances only once writeFully has returned.
  writeFully(fs_.access(), fd_, written_, gathered_, segment_);
  written_ += static_cast<std::int64_t>(gathered_.size());
  gathered_.clear();
}

void ReplacingFile::add(std::string_view text) {
  gathered_ += text;
  if (gathered_.size() >= gatheredBytes) writeGathered();
}

void ReplacingFile::putInPlace() {
  FileAccess& access = fs_.access();
  writeGathered();
  int fd = fd_;
  // The descriptor is given up before closeFile, so that if that throws, the destructor does not
  // close the same number again.
  fd_ = -1;
  closeFile(access, fd, segment_);
  refuseAnythingButAFile(access, target_.path(), segment_);
  int renameError = 0;
  {
    // With the ending signals held, none of them can run its handler between the rename and the
    // forgetting, while the slot still names a file that has moved.
    EndingSignalsHeld held;
    if (access.rename(temporaryPath_, target_.path()) == 0)
      forgetTemporaryFile(which_);
    else
      renameError = errno;
  }
  // Thrown only after the block, with the signals let through again; inPlace_ is still false, so
  // the destructor removes the temporary file.
  if (renameError != 0) throwHostError(renameError, segment_, FailStep::create);
  inPlace_ = true;
  temporaryPath_.clear();
  if (!target_.exists) fs_.noteCreated(target_.directory, target_.name);
}

void replaceWholeFile(FileSystem& fs, std::string_view hostName, const std::function<void(const TextSink&)>& produce,
                      FailSegment segment) {
  ReplacingFile file(fs, hostName, segment, TemporaryFile::index);
  produce([&](std::string_view piece) { file.add(piece); });
  file.putInPlace();
}

}  // namespace vardomel::platform

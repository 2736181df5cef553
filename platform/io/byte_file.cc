/*
 * Serves reads and writes at 1-based positions on one owned descriptor, with every host call going
 * through access_. Two fields carry the state: open_ says the object is in use, and fd_ may be -1
 * even then, for a file that reads as zeros. A write drops the length known from the open and sets
 * written_, so length() and currentLook() ask the host from then on. The plain calls throw on a
 * host failure, while the try calls return an error number.
 */
#include "platform/io/byte_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/io/file_access.h"
#include "platform/io/host_error.h"

namespace vardomel::platform {

// The source keeps neither descriptor nor open state, so its destructor closes nothing and the
// descriptor has one owner.
ByteFile::ByteFile(ByteFile&& other) noexcept
    : access_(other.access_),
      knownLength_(other.knownLength_),
      readLimit_(other.readLimit_),
      fd_(std::exchange(other.fd_, -1)),
      open_(std::exchange(other.open_, false)),
      segment_(other.segment_),
      linkOutToNoIcon_(other.linkOutToNoIcon_),
      linkOutOfFolder_(other.linkOutOfFolder_),
      written_(other.written_),
      writable_(other.writable_),
      facts_(std::move(other.facts_)) {}

ByteFile& ByteFile::operator=(ByteFile&& other) noexcept {
  if (this != &other) {
    // Must precede the assignments: they overwrite access_ and fd_, and the old descriptor would
    // leak.
    closeQuietly();
    access_ = other.access_;
    knownLength_ = other.knownLength_;
    readLimit_ = other.readLimit_;
    fd_ = std::exchange(other.fd_, -1);
    open_ = std::exchange(other.open_, false);
    segment_ = other.segment_;
    linkOutToNoIcon_ = other.linkOutToNoIcon_;
    linkOutOfFolder_ = other.linkOutOfFolder_;
    written_ = other.written_;
    writable_ = other.writable_;
    facts_ = std::move(other.facts_);
  }
  return *this;
}

ByteFile::~ByteFile() { closeQuietly(); }

// On the way out, where nothing is reported.
void ByteFile::closeQuietly() {
  // A default-made object has a null access_, but open_ is false then, so it is not used.
  if (open_ && fd_ >= 0) access_->close(fd_);
  open_ = false;
  fd_ = -1;
}

void ByteFile::readAt(std::int32_t position, std::uint8_t* out, std::int32_t count) {
  if (count <= 0) return;
  if (fd_ < 0) {
    std::fill(out, out + count, std::uint8_t{0});
    return;
  }
  std::int64_t offset = std::int64_t{position} - 1;
  std::int64_t wanted = count;
  // With a limit of 100, position 91 and count 20, offset is 90 and 10 bytes are wanted; the other
  // 10 become 00. A start past the limit clamps to 0, and the host is not asked.
  if (readLimit_ >= 0) wanted = std::clamp<std::int64_t>(readLimit_ - offset, 0, count);
  std::fill(out + wanted, out + count, std::uint8_t{0});
  if (wanted > 0) readFully(*access_, fd_, offset, out, static_cast<std::size_t>(wanted), segment_);
}

void ByteFile::writeAt(std::int32_t position, const std::uint8_t* data, std::int32_t count) {
  if (count <= 0) return;
  if (fd_ < 0) throw FatalError{errortext::accessError, segment_, FailStep::write};
  // Dropped before the write, so that one failing halfway leaves no stale length behind.
  knownLength_ = -1;
  written_ = true;
  writeFully(*access_, fd_, std::int64_t{position} - 1,
             std::string_view(reinterpret_cast<const char*>(data), static_cast<std::size_t>(count)), segment_);
}

std::int64_t ByteFile::length() {
  if (fd_ < 0) return 0;
  if (knownLength_ >= 0) return knownLength_;
  struct stat info {};
  if (access_->status(fd_, info) != 0) throwHostError(errno, segment_, FailStep::length);
  return info.st_size;
}

FileLook lookOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), info.st_size,
          info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

FileLook ByteFile::lookNow() {
  if (fd_ < 0) return {};
  struct stat info {};
  if (access_->status(fd_, info) != 0) throwHostError(errno, segment_, FailStep::length);
  return lookOf(info);
}

FileLook ByteFile::currentLook() { return written_ ? lookNow() : facts_.look; }

void ByteFile::refuseAsNoIcon() {
  // Comes first because it clears open_, which is set again below.
  closeQuietly();
  open_ = true;  // open, as a missing file is: read as empty
  knownLength_ = 0;
  readLimit_ = 0;
  writable_ = false;
  linkOutToNoIcon_ = true;
}

bool ByteFile::nameLeadsHere() {
  if (fd_ < 0 || facts_.path.empty()) return false;
  // The open file's identity is the look's after its open: it never changes.
  struct stat named {};
  // Follows a link, so a link's name is compared by its target.
  if (access_->lookAt(facts_.path, named, true) != 0) return false;
  FileLook now = lookOf(named);
  return now.device == facts_.look.device && now.inode == facts_.look.inode;
}

bool ByteFile::lockForRepair() { return fd_ >= 0 && access_->lockExclusive(fd_) == 0; }

int ByteFile::tryWriteAt(std::int32_t position, const std::uint8_t* data, std::int32_t count) {
  if (fd_ < 0) return EBADF;
  knownLength_ = -1;
  written_ = true;
  auto wanted = static_cast<std::size_t>(count);
  for (std::size_t done = 0; done < wanted;) {
    // Short writes continue: if 4 of 10 bytes at position 1 are taken, the next call puts 6 at
    // offset 4.
    ssize_t put =
        access_->writeAt(fd_, data + done, wanted - done, std::int64_t{position} - 1 + static_cast<std::int64_t>(done));
    if (put < 0) return errno;
    // No progress and no error would loop forever, so it counts as a full disk.
    if (put == 0) return ENOSPC;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

int ByteFile::trySync() {
  if (fd_ < 0) return EBADF;
  return access_->syncData(fd_) == 0 ? 0 : errno;
}

void ByteFile::close() {
  if (!open_) return;
  open_ = false;
  // Given up before closeFile, which can throw, so the destructor never closes the same number
  // twice.
  int fd = std::exchange(fd_, -1);
  if (fd >= 0) closeFile(*access_, fd, segment_);
}

}  // namespace vardomel::platform

/*
 * Wraps one file descriptor for reads and writes at 1-based positions. Two fields carry the state:
 * open_ says whether the object is in use, and fd_ may still be -1 then, which makes reads give
 * zeros, the length 0 and writes of one byte or more fail.
 */
#include "common/byte_file.h"

#include <algorithm>
#include <utility>

#include "platform/file_system.h"

namespace vardomel {

ByteFile::ByteFile(ByteFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), open_(std::exchange(other.open_, false)), segment_(other.segment_) {}

ByteFile& ByteFile::operator=(ByteFile&& other) noexcept {
  if (this != &other) {
    if (open_ && fd_ >= 0) platform::closeQuietly(fd_);
    fd_ = std::exchange(other.fd_, -1);
    open_ = std::exchange(other.open_, false);
    segment_ = other.segment_;
  }
  return *this;
}

ByteFile::~ByteFile() {
  if (open_ && fd_ >= 0) platform::closeQuietly(fd_);
}

ByteFile ByteFile::open(platform::FileSystem& fs, std::string_view hostName, Purpose purpose,
                        FailSegment segment) {
  ByteFile file;
  file.segment_ = segment;
  // open_ is set only after this call has returned, so if it throws, the destructor finds nothing
  // to close.
  file.fd_ = platform::openPositioned(fs, hostName, purpose, segment);
  file.open_ = true;
  return file;
}

void ByteFile::readAt(std::int32_t position, std::uint8_t* out, std::int32_t count) {
  if (fd_ < 0) {
    std::fill(out, out + count, std::uint8_t{0});
    return;
  }
  // Position 1 is offset 0, so position 17 reads from offset 16.
  platform::readFully(fd_, std::int64_t{position} - 1, out, static_cast<std::size_t>(count), segment_);
}

void ByteFile::writeAt(std::int32_t position, const std::uint8_t* data, std::int32_t count) {
  if (count <= 0) return;
  if (fd_ < 0) throw FatalError{errortext::accessError, segment_, FailStep::write};
  platform::writeFully(fd_, std::int64_t{position} - 1, data, static_cast<std::size_t>(count), segment_);
}

std::int64_t ByteFile::length() { return fd_ < 0 ? 0 : platform::fileLength(fd_, segment_); }

void ByteFile::close() {
  if (!open_) return;
  // Both fields are cleared before the descriptor is closed, so a throw from closeFile leaves
  // nothing for the destructor to close a second time.
  open_ = false;
  int fd = std::exchange(fd_, -1);
  if (fd >= 0) platform::closeFile(fd, segment_);
}

}  // namespace vardomel

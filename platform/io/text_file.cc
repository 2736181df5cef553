/*
 * Reads a file forward through one 64 KiB buffer, keeping its own offset for each read. The peek,
 * get and atEnd methods go through fill, which reads again only when the buffer is used up; until
 * adopt hands over a descriptor, they report the end.
 */
#include "platform/io/text_file.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/io/file_access.h"
#include "platform/io/host_error.h"

namespace vardomel::platform {
namespace {
constexpr std::size_t bufferSize = std::size_t{64} * 1024;
}

TextFileReader::~TextFileReader() {
  if (fd_ >= 0) access_->close(fd_);
}

void TextFileReader::adopt(FileAccess& access, int fd) {
  access_ = &access;
  fd_ = fd;
  offset_ = 0;
  buffer_.resize(bufferSize);
  next_ = size_ = 0;
}

bool TextFileReader::fill() {
  if (next_ < size_) return true;
  if (fd_ < 0) return false;
  ssize_t got = access_->readAt(fd_, reinterpret_cast<std::uint8_t*>(buffer_.data()), buffer_.size(), offset_);
  if (got < 0) throwHostError(errno, FailSegment::listing, FailStep::read);
  next_ = 0;
  size_ = static_cast<std::size_t>(got);
  offset_ += got;
  return got > 0;
}

bool TextFileReader::atEnd() { return !fill(); }

// The cast keeps byte 0xFF as 255, distinct from the -1 of the end.
int TextFileReader::peek() { return fill() ? static_cast<unsigned char>(buffer_[next_]) : -1; }

int TextFileReader::get() { return fill() ? static_cast<unsigned char>(buffer_[next_++]) : -1; }

void TextFileReader::close() {
  if (fd_ < 0) return;
  int fd = fd_;
  // Forgotten before closing, so the destructor cannot close it again should closeFile throw.
  fd_ = -1;
  closeFile(*access_, fd, FailSegment::listing);
}

}  // namespace vardomel::platform

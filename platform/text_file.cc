/*
 * Serves a file byte by byte from a 64 KiB buffer, and deletes the temporary listing. open and
 * adopt supply the descriptor, which the reader then owns and closes; atEnd, peek and get all rely
 * on fill, which reads again only when the buffer is used up. Failures are thrown as host errors,
 * except in the destructor.
 */
#include "platform/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_error.h"
#include "platform/process.h"

namespace vardomel::platform {
namespace {
constexpr std::size_t bufferSize = 64 * 1024;
}

TextFileReader::~TextFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

void TextFileReader::open(const std::string& name) {
  int fd;
  do fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) throwHostError(errno, FailSegment::listing, FailStep::open);
  adopt(fd);
}

void TextFileReader::adopt(int fd) {
  fd_ = fd;
  buffer_.resize(bufferSize);
  next_ = size_ = 0;
}

bool TextFileReader::fill() {
  if (next_ < size_) return true;
  if (fd_ < 0) return false;
  for (;;) {
    ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throwHostError(errno, FailSegment::listing, FailStep::read);
    next_ = 0;
    size_ = static_cast<std::size_t>(got);
    return got > 0;
  }
}

bool TextFileReader::atEnd() { return !fill(); }

// The cast keeps a 0xFF byte at 255, distinct from the -1 of the end.
int TextFileReader::peek() { return fill() ? static_cast<unsigned char>(buffer_[next_]) : -1; }

int TextFileReader::get() { return fill() ? static_cast<unsigned char>(buffer_[next_++]) : -1; }

void TextFileReader::close() {
  if (fd_ < 0) return;
  int fd = fd_;
  // Cleared before the close, so that the destructor does not close the descriptor again after a
  // throw.
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) throwHostError(errno, FailSegment::listing, FailStep::close);
}

void removeTemporaryFile(const std::string& name) {
  int failure = 0;
  {
    EndingSignalsHeld held;
    // errno is copied at once, since later calls may change it; the throw waits until `held` is
    // gone.
    if (::unlink(name.c_str()) != 0) failure = errno;
    forgetTemporaryFile();
  }
  if (failure != 0) throwHostError(failure, FailSegment::listing, FailStep::remove);
}

}  // namespace vardomel::platform

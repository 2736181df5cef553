// A file opened for positioned byte access: icon files and pages. Positions
// are 1-based; reads past the end yield 00 bytes, writes past it lengthen the
// file, which is never shortened.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/fatal_error.h"

namespace vardomel::platform {

class FileAccess;

class ByteFile {
 public:
  ByteFile() = default;
  // An open file, or with `fd` -1 a missing one read as empty;
  // `knownLength` -1 when its length is to be asked. A known length is also
  // how far the file is read: what lies past it reads as 00 bytes, whatever
  // the file would give (a file in /proc says 0 and gives more).
  ByteFile(FileAccess& access, int fd, std::int64_t knownLength, FailSegment segment)
      : access_(&access), knownLength_(knownLength), readLimit_(knownLength), fd_(fd), open_(true), segment_(segment) {}
  ByteFile(ByteFile&& other) noexcept;
  ByteFile& operator=(ByteFile&& other) noexcept;
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;
  ~ByteFile();

  void readAt(std::int32_t position, std::uint8_t* out, std::int32_t count);
  void writeAt(std::int32_t position, const std::uint8_t* data, std::int32_t count);
  // The icon's length as the look just after its open found it, until the
  // first write; then, and for pages, asked from the file system.
  std::int64_t length();
  void close();
  bool isOpen() const { return open_; }
  // Read as empty because its name is a link that leads out of its folder
  // to a file that is no icon.
  void markLinkOutToNoIcon() { linkOutToNoIcon_ = true; }
  bool linkOutToNoIcon() const { return linkOutToNoIcon_; }

 private:
  void closeQuietly();

  FileAccess* access_ = nullptr;
  std::int64_t knownLength_ = -1;  // -1: ask
  std::int64_t readLimit_ = -1;    // -1: none
  int fd_ = -1;                    // -1 while open: a missing file read as empty
  bool open_ = false;
  FailSegment segment_ = FailSegment::iconFile;
  bool linkOutToNoIcon_ = false;
};

}  // namespace vardomel::platform

// A file opened for positioned byte access: icon files and pages. Positions
// are 1-based; reads past the end yield 00 bytes, writes past it lengthen the
// file, which is never shortened.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/fatal_error.h"

namespace vardomel {
namespace platform {
class FileSystem;
}

class ByteFile {
 public:
  enum class WhenMissing { create, readAsEmpty };

  ByteFile() = default;
  ByteFile(ByteFile&& other) noexcept;
  ByteFile& operator=(ByteFile&& other) noexcept;
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;
  ~ByteFile();

  // A missing file is created empty, or (readAsEmpty, for icons) read as an
  // empty file without being created; then a pipe or device of that name is
  // never opened either.
  static ByteFile open(platform::FileSystem& fs, std::string_view hostName, WhenMissing whenMissing,
                       FailSegment segment);

  void readAt(std::int32_t position, std::uint8_t* out, std::int32_t count);
  void writeAt(std::int32_t position, const std::uint8_t* data, std::int32_t count);
  std::int64_t length();  // asked from the file system afresh
  void close();
  bool isOpen() const { return open_; }

 private:
  int fd_ = -1;  // -1 while open: a missing file read as empty
  bool open_ = false;
  FailSegment segment_ = FailSegment::iconFile;
};

}  // namespace vardomel

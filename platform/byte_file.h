// A file opened for positioned byte access: icon files and pages. Positions
// are 1-based; reads past the end yield 00 bytes, writes past it lengthen the
// file, which is never shortened.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/fatal_error.h"

namespace vardomel::platform {

class FileAccess;
class FileSystem;

class ByteFile {
 public:
  // What the file is opened as, which decides how it is found and opened.
  enum class Purpose {
    // Created when missing; found by its name exactly or with letters
    // folded, never by a short name; never opened through a link.
    page,
    // Read as an empty file when missing (then a pipe, device or socket of
    // that name counts as missing too, and is never opened); for reading only.
    icon,
    // As an icon, but for writing too, where the host allows.
    iconToRepair,
  };

  ByteFile() = default;
  ByteFile(ByteFile&& other) noexcept;
  ByteFile& operator=(ByteFile&& other) noexcept;
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;
  ~ByteFile();

  static ByteFile open(FileSystem& fs, std::string_view hostName, Purpose purpose, FailSegment segment);

  void readAt(std::int32_t position, std::uint8_t* out, std::int32_t count);
  void writeAt(std::int32_t position, const std::uint8_t* data, std::int32_t count);
  // The icon's length as the look just after its open found it, until the
  // first write; then, and for pages, asked from the file system.
  std::int64_t length();
  void close();
  bool isOpen() const { return open_; }

 private:
  void closeQuietly();

  FileAccess* access_ = nullptr;
  std::int64_t knownLength_ = -1;  // -1: ask
  int fd_ = -1;                    // -1 while open: a missing file read as empty
  bool open_ = false;
  FailSegment segment_ = FailSegment::iconFile;
};

}  // namespace vardomel::platform

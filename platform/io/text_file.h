// A text file read through a buffer, byte by byte: the temporary listing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vardomel::platform {

class FileAccess;

class TextFileReader {
 public:
  TextFileReader() = default;
  TextFileReader(const TextFileReader&) = delete;
  TextFileReader& operator=(const TextFileReader&) = delete;
  ~TextFileReader();

  // An open file, read from its start; the reader closes it.
  void adopt(FileAccess& access, int fd);
  bool atEnd();
  int peek();  // -1 at the end
  int get();
  void close();
  bool isOpen() const { return fd_ >= 0; }

 private:
  bool fill();

  FileAccess* access_ = nullptr;
  int fd_ = -1;
  std::int64_t offset_ = 0;  // of the byte after the buffer
  std::vector<char> buffer_;
  std::size_t next_ = 0;
  std::size_t size_ = 0;
};

}  // namespace vardomel::platform

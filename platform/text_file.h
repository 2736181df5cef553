// A text file read through a buffer, byte by byte: the temporary listing.
#pragma once

#include <string>
#include <vector>

namespace vardomel::platform {

class TextFileReader {
 public:
  TextFileReader() = default;
  TextFileReader(const TextFileReader&) = delete;
  TextFileReader& operator=(const TextFileReader&) = delete;
  ~TextFileReader();

  void open(const std::string& name);  // a missing file is "File not found"
  void adopt(int fd);                   // reads an already open file from its current offset
  bool atEnd();
  int peek();  // -1 at the end
  int get();
  void close();
  bool isOpen() const { return fd_ >= 0; }

 private:
  bool fill();

  int fd_ = -1;
  std::vector<char> buffer_;
  std::size_t next_ = 0;
  std::size_t size_ = 0;
};

// Deletes the temporary listing, which a signal then no longer removes; a
// missing one is "File not found".
void removeTemporaryFile(const std::string& name);

}  // namespace vardomel::platform

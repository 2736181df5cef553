// A file opened for positioned byte access: icon files and pages. Positions
// are 1-based; reads past the end yield 00 bytes, writes past it lengthen the
// file, which is never shortened.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/fatal_error.h"

namespace vardomel::platform {

class FileAccess;

// What a look at a file found: which file, how long, and when it last
// changed. Two looks that differ tell that another hand touched it.
struct FileLook {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t length = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
  bool operator==(const FileLook&) const = default;
};

// The look's fields from a stat record.
FileLook lookOf(const struct stat& info);

// What the named open of a file learned, handed forward so that no one asks
// the file system again (and perhaps meets another file under the name).
struct OpenFacts {
  std::string directory;  // real path of its directory
  std::string name;       // the real name when it exists, else as written
  std::string path;       // the two joined
  bool regular = false;   // a regular file was opened (also at the end of a link)
  FileLook look;          // of that file, just after its open
};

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
  // The same, once it is open: closed, and read as empty from now on.
  void refuseAsNoIcon();
  bool linkOutToNoIcon() const { return linkOutToNoIcon_; }
  // Its name is a link that leads out of its folder (to an icon or not).
  void markLinkOutOfFolder() { linkOutOfFolder_ = true; }
  bool linkOutOfFolder() const { return linkOutOfFolder_; }

  // What its open learned.
  void setOpenFacts(OpenFacts facts) { facts_ = std::move(facts); }
  const OpenFacts& openFacts() const { return facts_; }
  // The look as it is now: the open's until the file is first written.
  FileLook currentLook();

  // For a repair in full. The look just after the open, and one now; the
  // open file's own exclusive advisory lock (false: another holds it, or
  // the file system has none); a write and a flush to the disk that give
  // the host's error number (0: done) instead of ending the run, so that a
  // failed repair can be taken back.
  const FileLook& openedAs() const { return facts_.look; }
  FileLook lookNow();
  bool lockForRepair();
  int tryWriteAt(std::int32_t position, const std::uint8_t* data, std::int32_t count);
  int trySync();
  // Opened for reading and writing: a property of the open, not of the
  // descriptor, which an open for reading only also gives.
  void markWritable() { writable_ = true; }
  bool canWrite() const { return fd_ >= 0 && writable_; }
  // Whether a fresh look at the name it was opened by finds this very file
  // (its device and inode), not another renamed over the name since.
  bool nameLeadsHere();

 private:
  void closeQuietly();

  FileAccess* access_ = nullptr;
  std::int64_t knownLength_ = -1;  // -1: ask
  std::int64_t readLimit_ = -1;    // -1: none
  int fd_ = -1;                    // -1 while open: a missing file read as empty
  bool open_ = false;
  FailSegment segment_ = FailSegment::iconFile;
  bool linkOutToNoIcon_ = false;
  bool linkOutOfFolder_ = false;
  bool written_ = false;
  bool writable_ = false;
  OpenFacts facts_;
};

}  // namespace vardomel::platform

// A failure that ends the run with the fatal error report. It is thrown where
// the failure happens and carried, with its cause, to the one place that
// reports it (the driver).
#pragma once

#include <cstdint>
#include <string>

namespace vardomel {

// The failing step, shown as SSSS:OOOO in the report: the segment names the
// file or device, the offset the operation on it.
enum class FailSegment : std::uint16_t {
  program = 0x0000,  // the program itself: memory running out outside the listing
  listing = 0x0001,
  iconFile = 0x0002,
  pageFile = 0x0003,
  console = 0x0004,
};

enum class FailStep : std::uint16_t {
  none = 0x0000,
  open = 0x0010,
  read = 0x0020,
  write = 0x0030,
  length = 0x0040,
  close = 0x0050,
  remove = 0x0060,
  create = 0x0070,
  command = 0x0080,
  item = 0x0090,
};

struct FatalError {
  std::string text;  // one of the error texts, e.g. "Disk full"
  FailSegment segment = FailSegment::listing;
  FailStep step = FailStep::open;
};

namespace errortext {
inline constexpr const char* fileNotFound = "File not found";
inline constexpr const char* pathNotFound = "Path not found";
inline constexpr const char* badFileName = "Bad file name";
inline constexpr const char* diskFull = "Disk full";
inline constexpr const char* accessError = "Path/File access error";
inline constexpr const char* permissionDenied = "Permission denied";
inline constexpr const char* tooManyFiles = "Too many files";
inline constexpr const char* diskNotReady = "Disk not ready";
inline constexpr const char* mediaError = "Disk-media error";
inline constexpr const char* ioError = "Device I/O error";
inline constexpr const char* outOfMemory = "Out of memory";
inline constexpr const char* illegalFunctionCall = "Illegal function call";
}  // namespace errortext

}  // namespace vardomel

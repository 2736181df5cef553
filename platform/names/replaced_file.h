// A file written whole and only then put in place: made under a temporary
// name in its directory and renamed over the old one, so that a run that is
// interrupted leaves the old file as it was and never half of a new one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/fatal_error.h"
#include "platform/names/file_system.h"
#include "platform/process/process.h"

namespace vardomel::platform {

// Hands out the file's text, piece by piece.
using TextSink = std::function<void(std::string_view)>;

// The new file under `hostName`, found by its own name only (exactly or with
// letters folded), in the directory the run holds locked. The temporary file
// is created exclusively and never through a link, takes the old file's
// permissions before anything is written, and is removed by an ending
// signal (in the slot `which`) or by the destructor unless it was put in
// place; a link, directory, pipe, device or socket under the final name is
// "Path/File access error" at the segment's open, before anything is
// written. What is added is gathered and written in pieces of a bounded
// size, so that a long file is never held whole. Every failure is thrown
// with the given segment.
class ReplacingFile {
 public:
  ReplacingFile(FileSystem& fs, std::string_view hostName, FailSegment segment, TemporaryFile which);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  void add(std::string_view text);
  // Writes what is gathered, closes the file and renames it over the old
  // one, looked at again first: the name may have changed hands meanwhile.
  void putInPlace();

 private:
  void writeGathered();
  void abandon();

  FileSystem& fs_;
  FailSegment segment_;
  TemporaryFile which_;
  ResolvedName target_;
  std::string temporaryPath_;
  int fd_ = -1;
  std::int64_t written_ = 0;
  std::string gathered_;
  bool inPlace_ = false;
};

// The whole file at once: what `produce` hands out, as a ReplacingFile of
// the index's slot.
void replaceWholeFile(FileSystem& fs, std::string_view hostName, const std::function<void(const TextSink&)>& produce,
                      FailSegment segment);

}  // namespace vardomel::platform

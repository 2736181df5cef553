// Opening the files the run names, pages, icons and icons to repair, each
// found and opened as its purpose says.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/fatal_error.h"
#include "platform/io/byte_file.h"

namespace vardomel::platform {

class FileSystem;

// What a file is opened as, which decides how it is found and opened.
enum class FilePurpose {
  // Created when missing; found by its name exactly or with letters folded,
  // never by a short name; never opened through a link; only ever a regular
  // file, in a directory the run holds locked.
  page,
  // Read as an empty file when missing (then a directory, pipe, device or
  // socket of that name counts as missing too, and is never opened); for
  // reading only.
  icon,
  // As an icon, but for writing too, where the host allows.
  iconToRepair,
};

// Opens as the purpose says (FilePurpose); a failure throws a
// FatalError with the host error's text and the given segment. Where writing
// is wanted it opens for reading and writing, falling back to writing only
// and then to reading only where the host refuses. Returns -1 for a missing
// icon, which is read as empty; so is an icon that turns out, once open, to
// hold no file data. For an icon, `length` gets the length that look gave.
int openNamedFile(FileSystem& fs, std::string_view hostName, FilePurpose purpose, FailSegment segment,
                  std::int64_t* length = nullptr);

// A file the run writes over must be a file of its own: a directory, pipe,
// device node, socket or link in its place is "Path/File access error" at
// the segment's open, before anything is opened or written.
void refuseAnythingButAFile(const std::string& path, FailSegment segment);

// The same, as a ByteFile that reads and writes through the file system's
// access.
ByteFile openByteFile(FileSystem& fs, std::string_view hostName, FilePurpose purpose, FailSegment segment);

}  // namespace vardomel::platform

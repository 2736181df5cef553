// Opening the files the run names, pages, icons and icons to repair, each
// found and opened as its purpose says.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/fatal_error.h"
#include "platform/io/byte_file.h"

namespace vardomel::platform {

class FileAccess;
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

// What the open of a named file found.
struct OpenedFile {
  int fd = -1;  // -1: an icon read as empty
  // For an icon, its length as the look just after the open found it: it is
  // read no further.
  std::int64_t length = -1;
  // An icon whose own name is a link that leads out of its folder, to a file
  // that does not begin as an icon does: read as empty, never read.
  bool linkOutToNoIcon = false;
  // An icon whose own name is a link that leads out of its folder, read or
  // not: a repair in full never writes through it.
  bool linkOutOfFolder = false;
  // Opened for reading and writing: the one open a repair may write through.
  bool writable = false;
  // Where its name led (real directory and name; as written when missing),
  // and for an icon whether a regular file was there and the look just
  // after its open (kept also when it is read as empty for leading out).
  OpenFacts facts;
};

// Opens as the purpose says (FilePurpose); a failure throws a
// FatalError with the host error's text and the given segment. Where writing
// is wanted it opens for reading and writing, falling back to writing only
// and then to reading only where the host refuses. An icon that is missing,
// or that turns out to hold no file data, is read as empty (fd -1); an icon
// to repair is looked at before its open and opened only when it is a
// regular file. A page whose file has other names too is replaced by a new
// file of its permissions under its own name, so that the other names keep
// their bytes.
OpenedFile openNamedFile(FileSystem& fs, std::string_view hostName, FilePurpose purpose, FailSegment segment);

// A file the run writes over must be a file of its own: a directory, pipe,
// device node, socket or link in its place is "Path/File access error" at
// the segment's open, before anything is opened or written. Gives the
// permission bits of the file that is there, nullopt when none is.
std::optional<mode_t> refuseAnythingButAFile(FileAccess& access, const std::string& path, FailSegment segment);

// The same, as a ByteFile that reads and writes through the file system's
// access.
ByteFile openByteFile(FileSystem& fs, std::string_view hostName, FilePurpose purpose, FailSegment segment);

}  // namespace vardomel::platform

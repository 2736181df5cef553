// What five real readers, as Debian 12 ships them, do with an icon file:
// read it, read it and say something, or refuse it. Told from the check's
// findings and the image each reader takes, through one table, never by
// running a reader.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "icon/icon_check.h"

namespace vardomel::icon {

enum class Reader : std::uint8_t { gdkPixbuf, chromium, imagemagick, icotool, pillow };
inline constexpr std::array<Reader, 5> allReaders{Reader::gdkPixbuf, Reader::chromium, Reader::imagemagick,
                                                  Reader::icotool, Reader::pillow};
std::string_view readerName(Reader reader);  // "gdk-pixbuf", ...

enum class Verdict : std::uint8_t { reads, warns, refuses };
std::string_view verdictName(Verdict verdict);  // "reads", ...

struct ReaderVerdict {
  Reader reader = Reader::gdkPixbuf;
  Verdict verdict = Verdict::reads;
  std::vector<std::string_view> because;  // the codes that decide it
};

// One verdict per reader, in the order of allReaders.
std::vector<ReaderVerdict> readerVerdicts(const IconCheck& check);

}  // namespace vardomel::icon

// What five real readers, as Debian 12 ships them, do with an icon file:
// read it, read it and say something, or refuse it. Told by a model of each
// reader (icon/readers/) from the check's findings and facts, never by
// running a reader.
#pragma once

#include <array>
#include <cstdint>
#include <span>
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
  // The codes that decide it: findings' codes, or noBitmapReason; none
  // exactly when the reader reads the file.
  std::vector<std::string_view> because;
  friend bool operator==(const ReaderVerdict&, const ReaderVerdict&) = default;
};

// Why gdk-pixbuf refuses a file with no bitmap it can decode when no finding
// says why: the one reason that is no finding's code.
inline constexpr std::string_view noBitmapReason = "no-bitmap";

// Why a reader refuses, or warns of, what the format allows and no finding
// faults: a limit of the reader's own (Pillow's decompression-bomb limit,
// say).
inline constexpr std::string_view readerLimitReason = "reader-limit";

// One verdict per reader, in the order of allReaders.
std::vector<ReaderVerdict> readerVerdicts(const IconCheck& check);

// The build of each reader that its model is of: the Debian package and its
// version, in the order of allReaders.
struct ReaderBuild {
  Reader reader;
  std::string_view package;
  std::string_view version;
};
std::span<const ReaderBuild> readerBuilds();

}  // namespace vardomel::icon

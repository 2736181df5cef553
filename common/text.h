// Text rules the whole program shares: the line end it writes everywhere,
// and the letter fold of the classic host, which knows ASCII letters only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vardomel {

// Console lines and listing lines alike, also into a file or a pipe.
inline constexpr std::string_view lineEnd = "\r\n";

// a-z to A-Z; every other byte unchanged.
constexpr char upperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string foldLetters(std::string_view text);

// A byte below 32 or 127: one that could steer a terminal or a reader of
// lines, and so is never shown as it came from outside.
constexpr bool isControlByte(char c) {
  auto u = static_cast<unsigned char>(c);
  return u < 32 || u == 127;
}

// A count with a comma every three digits, as the listing writes sizes:
// 1,078.
std::string withThousands(std::uint64_t value);

// Every control byte shown as `_`; the length stays.
std::string controlBytesShown(std::string_view text);

// Byte order with letters folded, as a sort filter orders lines.
bool foldedLess(std::string_view a, std::string_view b);

// The length of the valid UTF-8 sequence at the start of `bytes` (not
// empty); 0 when none starts there, and then `maximal` is how many bytes one
// U+FFFD stands for: the lead byte and the continuation bytes that could
// still have been part of a valid sequence. No overlong forms, surrogates
// or code points past U+10FFFF.
std::size_t utf8SequenceAt(std::string_view bytes, std::size_t& maximal);

}  // namespace vardomel

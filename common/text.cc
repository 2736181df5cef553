/*
 * Folds, compares, formats and checks text byte by byte, without consulting the locale. The
 * folding and masking functions work on a copy of their input and keep its length.
 */
#include "common/text.h"

#include <algorithm>

namespace vardomel {

std::string foldLetters(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = upperLetter(c);
  return folded;
}

bool foldedLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // Compared as unsigned, since char may be signed and bytes from 0x80 up would then sort before
    // the letters.
    return static_cast<unsigned char>(upperLetter(x)) < static_cast<unsigned char>(upperLetter(y));
  });
}

std::string withThousands(std::uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the number of digits left is a multiple of three: for 1078 that is
    // at i = 1, with 3 left, giving 1,078.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string controlBytesShown(std::string_view text) {
  std::string shown(text);
  for (char& c : shown)
    if (isControlByte(c)) c = '_';
  return shown;
}

namespace {
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

std::size_t utf8SequenceAt(std::string_view bytes, std::size_t& maximal) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = at(0);
  maximal = 1;
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80;  // the bounds of the second byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return 0;
    unsigned char c = at(i);
    bool fits = i == 1 ? c >= low && c <= high : isContinuation(c);
    if (!fits) return 0;
    // Grows only past bytes that fit: E2 82 cut short returns 0 with maximal 2, while E0 80 fails
    // the narrower second-byte bound and leaves it at 1.
    maximal = i + 1;
  }
  return length;
}

}  // namespace vardomel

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
    return static_cast<unsigned char>(upperLetter(x)) < static_cast<unsigned char>(upperLetter(y));
  });
}

std::string controlBytesShown(std::string_view text) {
  std::string shown(text);
  for (char& c : shown)
    if (isControlByte(c)) c = '_';
  return shown;
}

}  // namespace vardomel

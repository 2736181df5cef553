/*
 * Rewrites outside bytes in one pass for the two places they can go in a document. escaped() first
 * runs its input through validUtf8() and then replaces single characters, while percentEncoded()
 * works on raw bytes and needs no valid UTF-8. A path put into an attribute goes through
 * percentEncoded() and then escaped().
 */
#include "index/html_text.h"

#include <cstdint>

#include "common/text.h"

namespace vardomel::html {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr char hexDigits[] = "0123456789ABCDEF";

}  // namespace

std::string validUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    std::size_t maximal = 1;
    std::size_t length = utf8SequenceAt(bytes, maximal);
    if (length == 0) {
      out += replacement;
      // E2 82 before "x" is dropped as one part and gives one mark; E0 80 AF takes three turns and
      // gives three.
      bytes.remove_prefix(maximal);
    } else {
      out += bytes.substr(0, length);
      bytes.remove_prefix(length);
    }
  }
  return out;
}

std::string escaped(std::string_view bytes) {
  std::string out;
  for (char c : validUtf8(bytes)) {
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        // The test is on the unsigned value: bytes of multibyte characters, from 0x80 up, would be
        // negative as signed char and be taken for controls.
        if (u < 0x20 || u == 0x7F)
          out += "&#" + std::to_string(u) + ";";
        else
          out += c;
    }
  }
  return out;
}

std::string percentEncoded(std::string_view path) {
  std::string out;
  for (char c : path) {
    auto u = static_cast<unsigned char>(c);
    // Spelled-out ranges do not depend on the locale, so C3 A9 becomes %C3%A9 everywhere.
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                 c == '_' || c == '~' || c == '/';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += hexDigits[u >> 4];
      out += hexDigits[u & 0x0F];
    }
  }
  return out;
}

}  // namespace vardomel::html

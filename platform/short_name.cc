/*
 * Gives each entry of a directory a unique 8.3 name in two passes over an index list sorted by the
 * names' bytes. The first pass lets names that already fit claim their folded form; the second
 * cleans the others and tries numeric tails until one is free. Both passes record their results in
 * one taken set, which keeps them distinct, and write by original index, so the output lines up
 * with the input.
 */
#include "platform/short_name.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace vardomel::platform {
namespace {

constexpr std::size_t maxBaseLength = 8;
constexpr std::size_t maxExtensionLength = 3;
constexpr std::size_t maxTailBase = 6;  // characters of the base kept before "~k"

bool isShortNameChar(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  static constexpr std::string_view extra = "!#$%&'()-@^_`{}~";
  return extra.find(static_cast<char>(c)) != std::string_view::npos;
}

bool allShortNameChars(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return isShortNameChar(static_cast<unsigned char>(c)); });
}

// Base and extension of a name that is not a valid 8.3 name, cleaned to the
// short-name character set.
struct BaseAndExtension {
  std::string base;
  std::string extension;
};

// Splits at the last dot, and drops earlier dots from the base: "1.2.345" gives base "12" and
// extension "345". A base left with nothing becomes "_", so a tailed name never starts with '~'.
BaseAndExtension cleanParts(std::string_view name) {
  std::size_t dot = name.rfind('.');
  std::string_view base = dot == std::string_view::npos ? name : name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  BaseAndExtension parts;
  for (char c : foldLetters(base)) {
    if (c == ' ' || c == '.') continue;
    parts.base += isShortNameChar(static_cast<unsigned char>(c)) ? c : '_';
  }
  for (char c : foldLetters(extension)) {
    if (c == ' ') continue;
    parts.extension += isShortNameChar(static_cast<unsigned char>(c)) ? c : '_';
  }
  if (parts.extension.size() > maxExtensionLength) parts.extension.resize(maxExtensionLength);
  if (parts.base.empty()) parts.base = "_";
  return parts;
}

std::string withTail(const BaseAndExtension& parts, unsigned long k) {
  std::string number = std::to_string(k);
  // Longer numbers push out base characters: with k = 12 the room is 8 - 1 - 2 = 5. Seven digits
  // leave no base at all, and eight would wrap this unsigned subtraction, which is why the caller
  // stops at lastTail.
  std::size_t room = maxBaseLength - 1 - number.size();
  std::string name = parts.base.substr(0, std::min({parts.base.size(), maxTailBase, room}));
  name += '~';
  name += number;
  if (!parts.extension.empty()) name += '.' + parts.extension;
  return name;
}

}  // namespace

bool isValidShortName(std::string_view folded) {
  std::size_t dot = folded.find('.');
  std::string_view base = folded.substr(0, dot);
  if (base.empty() || base.size() > maxBaseLength || !allShortNameChars(base)) return false;
  if (dot == std::string_view::npos) return true;
  // A second dot ends up in here and fails the character test.
  std::string_view extension = folded.substr(dot + 1);
  return !extension.empty() && extension.size() <= maxExtensionLength && allShortNameChars(extension);
}

std::vector<std::string> assignShortNames(const std::vector<std::string>& names) {
  std::vector<std::size_t> order(names.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });

  std::vector<std::string> shortNames(names.size());
  std::unordered_set<std::string> taken;
  std::vector<std::size_t> needTail;
  // Names that already are valid 8.3 names keep them, the first in byte order
  // winning where several fold alike.
  for (std::size_t i : order) {
    if (isHiddenName(names[i])) continue;
    std::string folded = foldLetters(names[i]);
    // The insert runs only for valid names, so a rejected name never blocks a candidate.
    if (isValidShortName(folded) && taken.insert(folded).second)
      shortNames[i] = std::move(folded);
    else
      needTail.push_back(i);
  }
  // The others get the smallest free tail, in byte order. The taken set only
  // grows, so each base resumes its search where it last stopped.
  constexpr unsigned long lastTail = 9'999'999;
  std::unordered_map<std::string, unsigned long> nextTail;
  for (std::size_t i : needTail) {
    BaseAndExtension parts = cleanParts(names[i]);
    std::string key = parts.base.substr(0, maxTailBase) + '.' + parts.extension;
    // A reference, so the search position outlives this name. It stays on the tail just used:
    // after "~1" is given, the next name with this key fails on 1 and takes 2.
    unsigned long& k = nextTail.try_emplace(key, 1).first->second;
    for (; k <= lastTail; ++k) {
      std::string candidate = withTail(parts, k);
      if (taken.insert(candidate).second) {
        shortNames[i] = std::move(candidate);
        break;
      }
    }
  }
  return shortNames;
}

}  // namespace vardomel::platform

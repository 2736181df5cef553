/*
 * Gives the entries of one directory distinct 8.3 names in two passes, both in byte order. The
 * first lets names that are valid once folded keep that form; the second cleans the rest and adds
 * the smallest free ~k. Both claim names in one TakenNames set, so a tail cannot repeat a name
 * kept in the first pass. Because of the sorting, the order in which the entries come does not
 * matter.
 */
#include "platform/names/short_name.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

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

// The last dot splits the name, and earlier dots vanish along with blanks: a.b.c becomes AB and C.
// Other characters outside the set turn into _ byte by byte, so a two-byte letter gives __.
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
  // A base of blanks alone would leave nothing before the tail; with this, " .ico" becomes
  // _~1.ICO.
  if (parts.base.empty()) parts.base = "_";
  return parts;
}

std::string withTail(const BaseAndExtension& parts, unsigned long k) {
  std::string number = std::to_string(k);
  // The ~ and the digits share the eight characters: k = 100 leaves room for 4 of the base, seven
  // digits for none. An eighth digit would wrap this unsigned value, which the caller's lastTail
  // prevents.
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
  // A second dot lands in the extension and fails there, since the dot is not in the character
  // set: A.B.C is refused.
  std::string_view extension = folded.substr(dot + 1);
  return !extension.empty() && extension.size() <= maxExtensionLength && allShortNameChars(extension);
}

ShortName ShortName::of(std::string_view name) {
  ShortName shortName;
  // Longer text is cut at 12 characters; shorter text leaves the NULs by which view finds the end.
  std::copy_n(name.begin(), std::min(name.size(), capacity), shortName.chars.begin());
  return shortName;
}

namespace {

// The short names taken in one directory: an open-addressing set of slots,
// twice as many as names, so that it costs about 24 bytes a name.
class TakenNames {
 public:
  explicit TakenNames(std::size_t names) {
    std::size_t size = 16;
    while (size < 2 * names + 1) size *= 2;
    slots_.resize(size);
  }
  // False when it was taken already.
  bool take(const ShortName& name) {
    // The size is a power of two, so the mask stands in for a remainder and wraps the probe back
    // to slot 0.
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash(name) & mask;; i = (i + 1) & mask) {
      if (slots_[i].empty()) {
        slots_[i] = name;
        // At least half the slots stay empty, so a probe for a new name meets an empty one and
        // ends.
        if (++used_ * 2 > slots_.size()) grow();
        return true;
      }
      if (slots_[i] == name) return false;
    }
  }

 private:
  static std::size_t hash(const ShortName& name) {
    std::size_t h = 1469598103934665603u;
    for (char c : name.chars) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211u;
    return h;
  }
  void grow() {
    std::vector<ShortName> old;
    old.swap(slots_);
    slots_.resize(old.size() * 2);
    // take counts the names again as it puts them back, at places that follow from the wider mask.
    used_ = 0;
    for (const ShortName& name : old)
      if (!name.empty()) take(name);
  }

  std::vector<ShortName> slots_;
  std::size_t used_ = 0;
};

}  // namespace

std::vector<ShortName> assignShortNames(std::size_t count, const std::function<std::string_view(std::size_t)>& nameAt) {
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return nameAt(a) < nameAt(b); });

  std::vector<ShortName> shortNames(count);
  TakenNames taken(count);
  std::vector<std::uint32_t> needTail;
  // Names that already are valid 8.3 names keep them, the first in byte order
  // winning where several fold alike.
  for (std::uint32_t i : order) {
    std::string_view name = nameAt(i);
    if (isHiddenName(name)) continue;
    std::string folded = foldLetters(name);
    if (isValidShortName(folded) && taken.take(ShortName::of(folded)))
      shortNames[i] = ShortName::of(folded);
    else
      needTail.push_back(i);
  }
  // The others get the smallest free tail, in byte order. The taken set only
  // grows, so each base resumes its search where it last stopped.
  constexpr unsigned long lastTail = 9'999'999;
  std::unordered_map<std::string, unsigned long> nextTail;
  for (std::uint32_t i : needTail) {
    BaseAndExtension parts = cleanParts(nameAt(i));
    // Names that share six base characters and the extension try the same candidates, so they
    // share one counter. Bases shortened by longer tails can still meet another key's names, and
    // take refuses those.
    std::string key = parts.base.substr(0, maxTailBase) + '.' + parts.extension;
    // A reference, so the loop's progress stays in the map. After a success k still holds the
    // number just taken, which the next name finds refused and passes.
    unsigned long& k = nextTail.try_emplace(key, 1).first->second;
    for (; k <= lastTail; ++k) {
      ShortName candidate = ShortName::of(withTail(parts, k));
      if (taken.take(candidate)) {
        shortNames[i] = candidate;
        break;
      }
    }
  }
  return shortNames;
}

std::vector<std::string> assignShortNames(const std::vector<std::string>& names) {
  std::vector<ShortName> assigned =
      assignShortNames(names.size(), [&](std::size_t i) { return std::string_view(names[i]); });
  std::vector<std::string> shortNames;
  shortNames.reserve(assigned.size());
  for (const ShortName& name : assigned) shortNames.emplace_back(name.view());
  return shortNames;
}

}  // namespace vardomel::platform

/*
 * Keeps a directory's names in one packed text and finds them by binary search over sorted lists
 * of entry numbers. A rebuild takes over the names, derives the short names from them and then
 * sorts the orders, which need both. Files created later are inserted into each order in place,
 * without a new sort. An entry's number is its position in the names, kinds, links and short names
 * alike, so these must grow together.
 */
#include "platform/names/directory_index.h"

#include <algorithm>
#include <numeric>

#include "common/text.h"

namespace vardomel::platform {

// The start is taken before the name is appended. An embedded NUL would do no harm to look-ups, as
// ends come from the starts, not from searching for NUL.
void NameList::add(std::string_view name, EntryKind kind, bool link) {
  starts.push_back(static_cast<std::uint32_t>(text.size()));
  text += name;
  text += '\0';
  kinds.push_back(kind);
  links.push_back(link);
}

namespace {

// A copy that holds `room` more without growing.
template <typename Sequence>
void fitSequence(Sequence& sequence, std::size_t room) {
  // A fresh sequence is reserved because reserve on the old one would not give back its spare
  // capacity. Both exist until the swap, so memory briefly holds the two.
  Sequence fitted;
  fitted.reserve(sequence.size() + room);
  fitted.insert(fitted.end(), sequence.begin(), sequence.end());
  sequence.swap(fitted);
}

// Room for the files a run creates in a directory it indexed, its listing
// and its pages (one for every 56 icons), so that they never double the index.
std::size_t roomForCreatedFiles(std::size_t entries) { return entries / 32 + 16; }
constexpr std::size_t createdNameBytes = 16;

}  // namespace

void NameList::fitWithRoom(std::size_t entries, std::size_t bytes) {
  fitSequence(text, bytes);
  fitSequence(starts, entries);
  fitSequence(kinds, entries);
  fitSequence(links, entries);
}

// A name ends one byte before the next start, or before the end of the text for the last. "ab" and
// "c" are stored with starts 0 and 3 in 5 bytes, so they end at 2 and 4. The view is good only
// until the text grows or is replaced.
std::string_view NameList::at(std::size_t i) const {
  std::size_t start = starts[i];
  std::size_t end = i + 1 < starts.size() ? starts[i + 1] - 1 : text.size() - 1;
  return std::string_view(text).substr(start, end - start);
}

void DirectoryIndex::rebuild(NameList names) {
  names_ = std::move(names);
  // For 3200 entries this is 3200 / 32 + 16 = 116 more entries and 1856 bytes of names. It is a
  // reserve, not a limit: more additions merely make the vectors grow.
  std::size_t room = roomForCreatedFiles(names_.size());
  // Before the short names are made, which is when the index is largest.
  names_.fitWithRoom(room, room * createdNameBytes);
  shortNames_ = assignShortNames(names_.size(), [&](std::size_t i) { return names_.at(i); });
  sortOrders();
  fitWithRoom(room);
}

void DirectoryIndex::fitWithRoom(std::size_t entries) {
  fitSequence(shortNames_, entries);
  fitSequence(byName_, entries);
  fitSequence(byFolded_, entries);
  fitSequence(byShort_, entries);
}

// A special list shorter than names is fine: entries past its end count as regular files.
void DirectoryIndex::rebuild(const std::vector<std::string>& names, const std::vector<bool>& special) {
  NameList list;
  for (std::size_t i = 0; i < names.size(); ++i)
    list.add(names[i], i < special.size() && special[i] ? EntryKind::noFileData : EntryKind::file);
  rebuild(std::move(list));
}

// The orders' comparisons, each written once: an entry against a key, for
// binary search, and two entries in the folded order, which keeps byte
// order among names that fold alike.
bool DirectoryIndex::nameBefore(std::uint32_t i, std::string_view key) const { return nameAt(i) < key; }
bool DirectoryIndex::foldedBefore(std::uint32_t i, std::string_view key) const { return foldedLess(nameAt(i), key); }
bool DirectoryIndex::shortNameBefore(std::uint32_t i, std::string_view key) const {
  return shortNames_[i].view() < key;
}
bool DirectoryIndex::foldedOrder(std::uint32_t a, std::uint32_t b) const {
  std::string_view x = nameAt(a);
  std::string_view y = nameAt(b);
  // The byte order breaks ties, so "A.ico" comes before "a.ico" and the order does not depend on
  // how the scan yielded them.
  return foldedLess(x, y) || (!foldedLess(y, x) && x < y);
}

// Gives the first entry not before the key, which may be a different name or the end; callers must
// check for a match. The comparison has to be the one the order was sorted by.
std::vector<std::uint32_t>::const_iterator DirectoryIndex::seek(const std::vector<std::uint32_t>& order,
                                                                std::string_view key, KeyBefore before) const {
  return std::lower_bound(order.begin(), order.end(), key,
                          [&](std::uint32_t i, std::string_view k) { return (this->*before)(i, k); });
}

void DirectoryIndex::sortOrders() {
  std::vector<std::uint32_t> all(names_.size());
  std::iota(all.begin(), all.end(), 0);
  byName_ = all;
  std::sort(byName_.begin(), byName_.end(), [&](auto a, auto b) { return nameAt(a) < nameAt(b); });
  byFolded_ = all;
  std::sort(byFolded_.begin(), byFolded_.end(), [&](auto a, auto b) { return foldedOrder(a, b); });
  // Filled by appending, so entries of an earlier rebuild must go first. Entries with no short
  // name are left out, and no look-up can land on them.
  byShort_.clear();
  for (std::uint32_t i : all)
    if (!shortNames_[i].empty()) byShort_.push_back(i);
  std::sort(byShort_.begin(), byShort_.end(),
            [&](auto a, auto b) { return shortNames_[a].view() < shortNames_[b].view(); });
}

// A name already present is ignored. Otherwise the new entry gets the next number, and existing
// numbers stay as they are.
void DirectoryIndex::addCreated(const std::string& name) {
  auto at = seek(byName_, name, &DirectoryIndex::nameBefore);
  if (at != byName_.end() && nameAt(*at) == name) return;
  std::string folded = foldLetters(name);
  auto holder = seek(byShort_, folded, &DirectoryIndex::shortNameBefore);
  bool shortFree = holder == byShort_.end() || shortNames_[*holder].view() != folded;
  auto index = static_cast<std::uint32_t>(names_.size());
  // Must precede the insertion into the folded order, whose comparison reads the new name through
  // its index.
  names_.add(name);
  // The folded name serves as the short name only if it is valid as one and not held by another
  // entry. Otherwise an empty slot is added, to keep the numbering in step.
  shortNames_.push_back(isValidShortName(folded) && shortFree ? ShortName::of(folded) : ShortName{});
  byName_.insert(at, index);
  byFolded_.insert(std::upper_bound(byFolded_.begin(), byFolded_.end(), index,
                                    [&](std::uint32_t x, std::uint32_t y) { return foldedOrder(x, y); }),
                   index);
  // The position found earlier still holds, as byShort_ has not changed since.
  if (!shortNames_.back().empty()) byShort_.insert(holder, index);
}

bool DirectoryIndex::isLink(std::string_view name) const {
  auto at = seek(byName_, name, &DirectoryIndex::nameBefore);
  return at != byName_.end() && nameAt(*at) == name && names_.links[*at];
}

// Tries the exact name, then names that fold alike, then the short name. An entry that cannot hold
// what is wanted does not end the search: a directory "A.ICO" is passed over for a file "a.ico"
// when file data is asked for.
std::optional<std::string> DirectoryIndex::find(std::string_view component, Wanted wanted) const {
  auto exact = seek(byName_, component, &DirectoryIndex::nameBefore);
  if (exact != byName_.end() && nameAt(*exact) == component && acceptable(*exact, wanted))
    return std::string(nameAt(*exact));
  // The first of the names that fold alike, in byte order.
  for (auto folded = seek(byFolded_, component, &DirectoryIndex::foldedBefore);
       folded != byFolded_.end() && !foldedLess(component, nameAt(*folded)); ++folded)
    if (acceptable(*folded, wanted)) return std::string(nameAt(*folded));
  // With only "photo-holiday-4.bmp" present, "PHOTO-~1.BMP" finds nothing here, though it may be
  // that file's short name.
  if (wanted == Wanted::ownName) return std::nullopt;
  std::string shortName = foldLetters(component);
  auto holder = seek(byShort_, shortName, &DirectoryIndex::shortNameBefore);
  if (holder != byShort_.end() && shortNames_[*holder].view() == shortName && acceptable(*holder, wanted))
    return std::string(nameAt(*holder));
  return std::nullopt;
}

}  // namespace vardomel::platform

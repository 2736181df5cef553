#include "listing/listing_command.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <numeric>
#include <optional>
#include <vector>

#include "common/text.h"
#include "platform/io/file_access.h"
#include "platform/io/host_error.h"
#include "platform/names/file_system.h"
#include "platform/names/file_time.h"
#include "platform/names/short_name.h"
#include "platform/process/temporary_file.h"

namespace vardomel {

// The listing is made of the host's names, index and files throughout.
using namespace platform;
namespace {

constexpr std::size_t nameField = 8;
constexpr std::size_t extensionField = 3;
constexpr std::size_t sizeField = 14;
constexpr std::string_view iconSuffix = ".ICO";
constexpr std::string_view stampGap = "  ";  // between the size and the date
constexpr int hoursOnClock = 12;
constexpr int centuryYears = 100;  // the date shows the year's last two digits

std::string padRight(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string padLeft(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// Commas, double quotes and control characters would let a heading read as
// items of its own.
std::string headingSafe(std::string_view text) {
  std::string safe = controlBytesShown(text);
  for (char& c : safe)
    if (c == ',' || c == '"') c = '_';
  return safe;
}

struct Pattern {
  HostName directory;
  std::string stem;  // folded
};

Pattern splitPattern(const std::string& prefix) {
  std::size_t cut = drivePrefixLength(prefix);
  for (std::size_t i = cut; i < prefix.size(); ++i)
    if (isSeparator(prefix[i])) cut = i + 1;
  Pattern pattern;
  pattern.directory = splitHostName(prefix.substr(0, cut));
  pattern.stem = foldLetters(prefix.substr(cut));
  return pattern;
}

struct ListedFile {
  std::uint32_t entry;  // in the directory's index
  long long size;
  long long modified;
};

// What the listing holds, kept small: its heading and summary lines as text,
// and for each file only what its line is made from; the lines themselves are
// made as they are written, in chunks. Sorted, the headings and the summary
// (which begin with a blank or are empty) come before every file line (short
// names begin with a character above the blank); the file lines then come in
// the order of their first 12 characters, the short name's padded fields,
// which no two files share.
struct Listing {
  std::vector<std::string> headings;  // and the summary or "File not found"
  std::deque<ListedFile> files;       // a deque: growing never holds two copies
  std::vector<std::uint32_t> order;   // of the files
  std::shared_ptr<const DirectoryIndex> index;
  std::size_t headingsBeforeFiles = 0;  // unsorted: the summary comes after the files
};

constexpr std::size_t listingChunk = std::size_t{64} * 1024;

// The padded name fields a file line begins with, e.g. "BIRD     ICO".
std::string nameFields(std::string_view shortName) {
  std::size_t dot = shortName.find('.');
  std::string base(shortName.substr(0, dot));
  std::string extension = dot == std::string_view::npos ? std::string() : std::string(shortName.substr(dot + 1));
  return padRight(base, nameField) + ' ' + padRight(extension, extensionField);
}

}  // namespace

std::string listingFileLine(std::string_view shortName, long long size, long long modifiedSeconds) {
  std::string line = nameFields(shortName) + padLeft(withThousands(static_cast<std::uint64_t>(size)), sizeField);
  line += stampGap;
  std::optional<LocalTime> local = shownLocalTime(modifiedSeconds);
  if (!local) return line + std::string(timeOutOfRange);
  int hour12 = local->hour % hoursOnClock == 0 ? hoursOnClock : local->hour % hoursOnClock;
  char stamp[40];
  // A shown year is never negative, so neither are its last two digits.
  std::snprintf(stamp, sizeof stamp, "%02d-%02d-%02d  %d:%02d%c", local->month, local->day, local->year % centuryYears,
                hour12, local->minute, local->hour < hoursOnClock ? 'a' : 'p');
  return line + stamp;
}

namespace {

Listing buildListing(FileSystem& fs, const std::string& directoryPrefix, bool sorted) try {
  Pattern pattern = splitPattern(directoryPrefix);
  Listing listing;
  if (std::optional<std::string> directory = fs.resolveDirectory(pattern.directory)) {
    // The directory's one index, fresh: the same the icons are then found in.
    listing.index = fs.currentIndex(*directory);
    const DirectoryIndex& index = *listing.index;
    // A folder that is there but cannot be read is no empty folder; a name
    // that leads to no folder is.
    int why = index.openError;
    if (!index.readable && why != 0 && !leadsNowhere(why)) throw DirectoryReadError{why};
    EntryLook look(fs.access(), *directory);
    std::string name;
    for (std::size_t entry = 0; entry < index.size(); ++entry) {
      std::string_view entryName = index.nameAt(entry);
      if (index.kindAt(entry) != EntryKind::file || index.shortNameAt(entry).empty() ||
          entryName.size() < pattern.stem.size() + iconSuffix.size() ||
          foldLetters(entryName.substr(0, pattern.stem.size())) != pattern.stem ||
          foldLetters(entryName.substr(entryName.size() - iconSuffix.size())) != iconSuffix)
        continue;
      // The one look its line needs, which also tells that it is still a file.
      name = entryName;
      std::optional<EntryFacts> facts = look.facts(name);
      if (!facts || !facts->regular) continue;
      listing.files.push_back({static_cast<std::uint32_t>(entry), facts->size, facts->modifiedSeconds});
    }
  }
  listing.headings = {" Volume in drive C has no label", " Directory of " + headingSafe(directoryPrefix), ""};
  if (listing.files.empty()) {
    listing.headings.push_back("File not found");
  } else {
    unsigned long long total = 0;
    for (const ListedFile& f : listing.files) total += static_cast<unsigned long long>(f.size);
    char count[16];
    std::snprintf(count, sizeof count, "%9zu", listing.files.size());
    listing.headings.push_back(std::string(count) + " file(s)" + padLeft(withThousands(total), 15) + " bytes");
  }
  listing.headingsBeforeFiles = listing.files.empty() ? listing.headings.size() : listing.headings.size() - 1;
  listing.order.resize(listing.files.size());
  std::iota(listing.order.begin(), listing.order.end(), 0);
  if (sorted) {
    std::stable_sort(listing.headings.begin(), listing.headings.end(),
                     [](const std::string& a, const std::string& b) { return foldedLess(a, b); });
    listing.headingsBeforeFiles = listing.headings.size();
    // The padded fields in folded order are the base, then the extension,
    // each in byte order: a short name is in capitals, and the blank that
    // pads a field sorts before every character it may hold. Files come only
    // with an index; without one there is nothing to order.
    auto parts = [&](std::uint32_t i) {
      std::string_view name = listing.index->shortNameAt(listing.files[i].entry);
      std::size_t dot = name.find('.');
      return std::pair(name.substr(0, dot), dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1));
    };
    std::sort(listing.order.begin(), listing.order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return parts(a) < parts(b); });
  }
  return listing;
} catch (const DirectoryReadError& failure) {
  // Never a shorter listing.
  throwHostError(failure.errorNumber, FailSegment::listing, FailStep::command);
}

// The lines in their order, made as they go and handed on in chunks.
void writeLines(const Listing& listing, const std::function<void(std::string_view)>& out) {
  std::string chunk;
  chunk.reserve(listingChunk + 512);
  auto add = [&](std::string_view line) {
    chunk += line;
    chunk += lineEnd;
    if (chunk.size() >= listingChunk) {
      out(chunk);
      chunk.clear();
    }
  };
  for (std::size_t h = 0; h < listing.headingsBeforeFiles; ++h) add(listing.headings[h]);
  for (std::uint32_t i : listing.order) {
    const ListedFile& f = listing.files[i];
    add(listingFileLine(listing.index->shortNameAt(f.entry), f.size, f.modified));
  }
  for (std::size_t h = listing.headingsBeforeFiles; h < listing.headings.size(); ++h) add(listing.headings[h]);
  if (!chunk.empty()) out(chunk);
}

}  // namespace

std::string makeListingText(FileSystem& fs, const std::string& directoryPrefix, bool sorted) {
  std::string text;
  writeLines(buildListing(fs, directoryPrefix, sorted), [&](std::string_view chunk) { text += chunk; });
  return text;
}

int writeListing(FileSystem& fs, const ListingCommand& command) {
  Listing listing = buildListing(fs, command.directoryPrefix, command.sorted);
  FileAccess& access = fs.access();
  int fd = createTemporaryFile(access, command.listingName);
  if (fd < 0) return -1;
  fs.noteCreated(".", command.listingName);
  try {
    std::int64_t offset = 0;
    writeLines(listing, [&](std::string_view chunk) {
      writeFully(access, fd, offset, chunk, FailSegment::listing);
      offset += static_cast<std::int64_t>(chunk.size());
    });
  } catch (const FatalError&) {
    access.close(fd);
    throw;
  }
  return fd;
}

}  // namespace vardomel

/*
 * Builds a directory listing of icon files in the DOS style and writes it to a newly created file.
 * The prefix is split into a directory and a name stem, a scan collects the regular files that
 * match, and their short names, sizes and times are formatted into lines, sorted on request. The
 * whole text is ready before the output file is created, so a failure while scanning leaves no
 * file behind.
 */
#include "platform/listing_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

#include "common/text.h"
#include "platform/file_access.h"
#include "platform/file_system.h"
#include "platform/host_error.h"
#include "platform/process.h"
#include "platform/short_name.h"

namespace vardomel::platform {
namespace {

constexpr std::size_t nameField = 8;
constexpr std::size_t extensionField = 3;
constexpr std::size_t sizeField = 14;
constexpr std::string_view iconSuffix = ".ICO";

// A comma goes before each digit that has a multiple of three digits from itself to the end: in
// 1234567 that is at i = 1 (six left) and i = 4 (three left), giving 1,234,567.
std::string withThousands(unsigned long long value) {
  std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Text wider than the field is kept whole, here and in padLeft; the columns shift rather than lose
// characters.
std::string padRight(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string padLeft(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// Commas, double quotes and control characters would let a heading read as
// items of its own.
std::string headingSafe(std::string text) {
  for (char& c : text) {
    // Plain char may be signed; without the cast, bytes above 127 would be negative, count as
    // below 32 and turn into '_'.
    unsigned char u = static_cast<unsigned char>(c);
    if (c == ',' || c == '"' || u < 32 || u == 127) c = '_';
  }
  return text;
}

struct Pattern {
  HostName directory;
  std::string stem;  // folded
};

// Cuts after the last separator, or after the drive prefix when there is none. "ICONS/fold" gives
// the directory part "ICONS/" and the stem "FOLD"; a prefix that ends in a separator gives an
// empty stem, which matches every icon.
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
  std::size_t entry;  // in the directory's index
  long long size;
  long long modified;
};

}  // namespace

std::string listingFileLine(const std::string& shortName, long long size, long long modifiedSeconds) {
  std::size_t dot = shortName.find('.');
  // Without a dot, find gives npos and substr takes the whole name.
  std::string base = shortName.substr(0, dot);
  std::string extension = dot == std::string::npos ? std::string() : shortName.substr(dot + 1);
  std::time_t when = static_cast<std::time_t>(modifiedSeconds);
  std::tm local{};
  localtime_r(&when, &local);
  // Hours 0 and 12 both show as 12, told apart by the letter: 00:05 is 12:05a, 12:05 is 12:05p,
  // 18:43 is 6:43p.
  int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "  %02d-%02d-%02d  %d:%02d%c", local.tm_mon + 1, local.tm_mday,
                local.tm_year % 100, hour12, local.tm_min, local.tm_hour < 12 ? 'a' : 'p');
  return padRight(base, nameField) + ' ' + padRight(extension, extensionField) +
         padLeft(withThousands(static_cast<unsigned long long>(size)), sizeField) + stamp;
}

std::string makeListingText(FileSystem& fs, const std::string& directoryPrefix, bool sorted) {
  Pattern pattern = splitPattern(directoryPrefix);
  std::vector<ListedFile> files;
  // Stays null when the directory cannot be resolved; files is then empty too, so the loop that
  // dereferences it is not reached.
  const DirectoryIndex* index = nullptr;
  if (std::optional<std::string> directory = fs.resolveDirectory(pattern.directory)) {
    fs.scanDirectory(*directory, [&](int directoryFd, const std::string& name, std::size_t entry) {
      // The length test must come before the substr calls: it keeps the suffix position from
      // wrapping below zero, and stem and suffix from sharing bytes. With the stem "A.I", "A.ICO"
      // is refused, having 5 bytes where 3 + 4 are needed.
      if (isHiddenName(name) || name.size() < pattern.stem.size() + iconSuffix.size() ||
          foldLetters(std::string_view(name).substr(0, pattern.stem.size())) != pattern.stem ||
          foldLetters(std::string_view(name).substr(name.size() - iconSuffix.size())) != iconSuffix)
        return;
      struct stat info {};
      // Flag 0 follows links, so a link to a regular file is listed with its target's size and
      // time.
      if (::fstatat(directoryFd, name.c_str(), &info, 0) != 0 || !S_ISREG(info.st_mode)) return;
      files.push_back({entry, static_cast<long long>(info.st_size), static_cast<long long>(info.st_mtim.tv_sec)});
    });
    index = &fs.indexOf(*directory);
    // Lines show short names only, so an entry without one is dropped before the files are counted
    // and totalled.
    std::erase_if(files, [&](const ListedFile& f) { return index->shortNameAt(f.entry).empty(); });
  }

  // All lines, each with its line end, in one text; the sort orders spans
  // of it, not strings.
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  text.reserve(128 + files.size() * 48);
  lines.reserve(files.size() + 4);
  auto addLine = [&](const std::string& line) {
    // Offsets rather than views, since text may move when it grows. The length leaves out the line
    // end, which therefore takes no part in the sort.
    lines.emplace_back(text.size(), line.size());
    text += line;
    text += lineEnd;
  };
  addLine(" Volume in drive C has no label");
  addLine(" Directory of " + headingSafe(directoryPrefix));
  addLine("");
  if (files.empty()) {
    addLine("File not found");
  } else {
    unsigned long long total = 0;
    for (const ListedFile& f : files) {
      addLine(listingFileLine(index->shortNameAt(f.entry), f.size, f.modified));
      total += static_cast<unsigned long long>(f.size);
    }
    char count[16];
    std::snprintf(count, sizeof count, "%9zu", files.size());
    addLine(std::string(count) + " file(s)" + padLeft(withThousands(total), 15) + " bytes");
  }
  if (!sorted) return text;
  auto view = [&](const std::pair<std::size_t, std::size_t>& span) {
    return std::string_view(text).substr(span.first, span.second);
  };
  // Headings and the total are sorted in among the file lines. Stability keeps lines that compare
  // equal in the order they were added.
  std::stable_sort(lines.begin(), lines.end(),
                   [&](const auto& a, const auto& b) { return foldedLess(view(a), view(b)); });
  std::string listing;
  listing.reserve(text.size());
  for (const auto& span : lines) {
    listing += view(span);
    listing += lineEnd;
  }
  return listing;
}

// Returns false only when the listing's name is already taken, with nothing written; other
// failures throw.
bool runListingCommand(FileSystem& fs, const ListingCommand& command) {
  std::string text = makeListingText(fs, command.directoryPrefix, command.sorted);
  // Created exclusively and never through a link; from its creation on, a
  // signal that ends the run takes it away.
  FileAccess& access = fs.access();
  int fd;
  {
    // Ending signals are held across both steps: one arriving between the creation and the note
    // would leave a file that nobody knows to remove.
    EndingSignalsHeld held;
    fd = access.createExclusive(command.listingName, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) noteTemporaryFile(command.listingName);
  }
  if (fd < 0 && errno == EEXIST) return false;
  if (fd < 0) throwHostError(errno, FailSegment::listing, FailStep::create, ErrorPlace::directoryPart);
  fs.noteCreated(".", command.listingName);
  try {
    writeFully(access, fd, 0, text, FailSegment::listing);
  } catch (const FatalError&) {
    // Nothing else owns the descriptor, so it is closed before the same error goes on. The
    // closeFile call stays outside the try, so a failing close is not followed by a second one.
    access.close(fd);
    throw;
  }
  closeFile(access, fd, FailSegment::listing);
  return true;
}

}  // namespace vardomel::platform

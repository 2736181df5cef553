#include "listing/listing_reader.h"

#include "common/text.h"

#include <new>

#include "platform/file_system.h"
#include "platform/listing_command.h"
#include "platform/terminal.h"

namespace vardomel {
namespace {

constexpr std::string_view listingNameStart = "icon~";
constexpr std::string_view listingNameEnd = ".$$$";
constexpr std::size_t extensionColumn = 9;  // characters 10 to 12, counted from 0
constexpr std::string_view iconExtension = "ICO";
constexpr std::string_view pathExtension = ".ICO";
constexpr std::string_view stopPrompt = "Exit Program ? (y/n) ? ";

bool isLineEnd(int c) { return c == '\r' || c == '\n'; }

void consumeLineEnd(platform::TextFileReader& listing) {
  if (listing.get() == '\r' && listing.peek() == '\n') listing.get();
}

std::string listingNameFor(long n) {
  return std::string(listingNameStart) + std::to_string(n) + std::string(listingNameEnd);
}

long listingNumber(const std::string& name) {
  return std::stol(name.substr(listingNameStart.size()));
}

}  // namespace

std::string findListingName(platform::FileSystem& fs, long first) {
  for (long n = first;; ++n) {
    std::string name = listingNameFor(n);
    if (!fs.resolve(name, FailSegment::listing, FailStep::open).exists) return name;
  }
}

std::string makeListing(const RunOptions& options, const std::string& listingName, ConsoleWriter& console,
                        platform::FileSystem& fs) {
  console.print("");
  console.endLine();
  console.print(options.sortListing ? "Vardomel - Sorting Directory" : "Vardomel - Reading Directory");
  console.endLine();
  std::string name = listingName;
  try {
    while (!platform::runListingCommand(fs, {options.iconDirectory, options.sortListing, name}))
      name = findListingName(fs, listingNumber(name) + 1);
  } catch (const std::bad_alloc&) {
    // The listing command could not be run for want of memory.
    throw FatalError{errortext::outOfMemory, FailSegment::listing, FailStep::command};
  }
  return name;
}

std::string readListingItem(platform::TextFileReader& listing) {
  for (int c = listing.peek(); c == ' ' || c == '\t' || c == '\n'; c = listing.peek()) listing.get();
  std::string item;
  if (listing.peek() == '"') {
    listing.get();
    for (int c = listing.get(); c != '"' && c >= 0; c = listing.get()) item += static_cast<char>(c);
    // What ends the quoted text's field goes with it.
    while (listing.peek() == ' ' || listing.peek() == '\t') listing.get();
    if (listing.peek() == ',')
      listing.get();
    else if (isLineEnd(listing.peek()))
      consumeLineEnd(listing);
    return item;
  }
  for (int c = listing.peek(); c >= 0 && c != ',' && !isLineEnd(c); c = listing.peek())
    item += static_cast<char>(listing.get());
  if (listing.peek() == ',')
    listing.get();
  else if (isLineEnd(listing.peek()))
    consumeLineEnd(listing);
  std::size_t end = item.find_last_not_of(' ');
  item.resize(end == std::string::npos ? 0 : end + 1);
  return item;
}

std::optional<std::string> iconBaseName(std::string_view item) {
  if (item.size() < extensionColumn + iconExtension.size() ||
      item.substr(extensionColumn, iconExtension.size()) != iconExtension)
    return std::nullopt;
  std::size_t blank = item.find(' ');
  if (blank == std::string_view::npos)
    throw FatalError{errortext::illegalFunctionCall, FailSegment::listing, FailStep::item};
  return std::string(item.substr(0, blank));
}

std::optional<std::string> parseStopAnswer(std::string_view line) {
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return std::string();
  line.remove_prefix(start);
  std::size_t end = line.find_last_not_of(' ');
  line = line.substr(0, end + 1);
  if (line.front() == '"') {
    std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos) return std::string(line.substr(1));
    if (close + 1 != line.size()) return std::nullopt;  // text after the closing quote
    return std::string(line.substr(1, close - 1));
  }
  if (line.find(',') != std::string_view::npos) return std::nullopt;
  return std::string(line);
}

void ListingReader::open(const std::string& listingName) {
  listingName_ = listingName;
  listing_.open(listingName);
}

bool ListingReader::keyPressTest() {
  if (!keyboard_.keyPressed()) return false;
  console_.print("^C");
  console_.endLine();
  for (;;) {
    console_.writeDirect(stopPrompt);
    std::string line = keyboard_.readLine();
    if (!keyboard_.lineEndEchoed()) console_.writeDirect(lineEnd);
    console_.lineRestarted();
    std::optional<std::string> answer = parseStopAnswer(line);
    if (answer) return *answer == "Y" || *answer == "y";
    console_.writeDirect(lineEnd);
    console_.writeDirect("Redo from start");
    console_.writeDirect(lineEnd);
  }
}

NextIcon ListingReader::nextIcon() {
  for (;;) {
    // Tested before every read: once at the end, every call answers at once.
    if (exhausted_ || listing_.atEnd()) {
      exhausted_ = true;
      return {};
    }
    std::optional<std::string> baseName = iconBaseName(readListingItem(listing_));
    if (!baseName) continue;
    NextIcon next;
    next.path = options_.iconDirectory + *baseName + std::string(pathExtension);
    next.baseName = std::move(*baseName);
    icon_.close();
    if (keyPressTest()) {
      next.kind = NextIcon::Kind::stop;
      return next;
    }
    // A file missing under the path formed is read as empty, not created;
    // without repairs nothing is written, so nothing needs write access.
    icon_ = ByteFile::open(fs_, next.path, options_.repairIcons ? ByteFile::Purpose::iconToRepair : ByteFile::Purpose::icon,
                           FailSegment::iconFile);
    next.kind = NextIcon::Kind::icon;
    next.file = &icon_;
    return next;
  }
}

}  // namespace vardomel

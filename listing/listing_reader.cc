/*
 * Chooses a free name for a temporary directory listing, has the listing written under it, and
 * turns the text read back into icon names and paths. The result of makeListing goes to
 * ListingReader::adopt before nextIcon is called; nextIcon then draws items through
 * readListingItem and lets iconBaseName sift them. Items are not lines: a comma ends one too, so
 * one line may give several.
 */
#include "listing/listing_reader.h"

#include <new>

#include "common/text.h"
#include "listing/listing_command.h"
#include "platform/names/file_system.h"
#include "platform/process/temporary_file.h"

namespace vardomel {
namespace {

constexpr std::string_view listingNameStart = "icon~";
constexpr std::string_view listingNameEnd = ".$$$";
constexpr std::size_t extensionColumn = 9;  // characters 10 to 12, counted from 0
constexpr std::string_view iconExtension = "ICO";
constexpr std::string_view pathExtension = ".ICO";

bool isLineEnd(int c) { return c == '\r' || c == '\n'; }

// The first get removes a character whatever it is, so callers peek for a line end beforehand. CR
// LF goes as one end, as does a lone CR or LF.
void consumeLineEnd(platform::TextFileReader& listing) {
  if (listing.get() == '\r' && listing.peek() == '\n') listing.get();
}

std::string listingNameFor(long n) {
  return std::string(listingNameStart) + std::to_string(n) + std::string(listingNameEnd);
}

// stol stops at the first character that is no digit, so "icon~12.$$$" gives 12.
long listingNumber(const std::string& name) { return std::stol(name.substr(listingNameStart.size())); }

}  // namespace

std::string findListingName(platform::FileSystem& fs, long first) {
  for (long n = first; n <= platform::temporaryNumbers; ++n) {
    std::string name = listingNameFor(n);
    if (!fs.resolve(name, FailSegment::listing, FailStep::open).exists) return name;
  }
  throw FatalError{errortext::tooManyFiles, FailSegment::listing, FailStep::create};
}

MadeListing makeListing(const RunOptions& options, const std::string& listingName, ConsoleWriter& console,
                        platform::FileSystem& fs) {
  console.print("");
  console.endLine();
  console.print(options.sortListing ? "Vardomel - Sorting Directory" : "Vardomel - Reading Directory");
  console.endLine();
  MadeListing made{listingName};
  try {
    // A negative descriptor is taken to mean the name is gone, and the search resumes one past it:
    // after icon~1 comes icon~2 or higher. The numbers only rise, so findListingName throws once
    // they run out.
    while ((made.fd = writeListing(fs, {options.iconDirectory, options.sortListing, made.name})) < 0)
      made.name = findListingName(fs, listingNumber(made.name) + 1);
  } catch (const std::bad_alloc&) {
    // The listing command could not be run for want of memory.
    throw FatalError{errortext::outOfMemory, FailSegment::listing, FailStep::command};
  }
  return made;
}

std::string readListingItem(platform::TextFileReader& listing) {
  // CR is not skipped: an empty line ending in CR LF yields an empty item, which iconBaseName
  // turns down, while one of a bare LF vanishes.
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
  // The length is tested first because substr throws when its start lies past the end, as it could
  // for a short remnant of a split line.
  if (item.size() < extensionColumn + iconExtension.size() ||
      item.substr(extensionColumn, iconExtension.size()) != iconExtension)
    return std::nullopt;
  std::size_t blank = item.find(' ');
  if (blank == std::string_view::npos)
    throw FatalError{errortext::illegalFunctionCall, FailSegment::listing, FailStep::item};
  return std::string(item.substr(0, blank));
}

void ListingReader::adopt(const MadeListing& listing) {
  listingName_ = listing.name;
  listing_.adopt(fs_.access(), listing.fd);
}

std::optional<ListedIcon> ListingReader::nextIcon() {
  for (;;) {
    // Tested before every read: once at the end, every call answers at once.
    if (exhausted_ || listing_.atEnd()) {
      exhausted_ = true;
      return std::nullopt;
    }
    std::optional<std::string> baseName = iconBaseName(readListingItem(listing_));
    if (!baseName) continue;
    ListedIcon icon;
    // Nothing is put between directory and name, so the directory has to bring its own separator.
    // The path is built before baseName is moved from.
    icon.path = options_.iconDirectory + *baseName + std::string(pathExtension);
    icon.baseName = std::move(*baseName);
    return icon;
  }
}

}  // namespace vardomel

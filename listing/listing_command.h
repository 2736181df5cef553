// The listing's maker: the directory listing of the icon files in the
// classic form, perhaps sorted, written into a new file. Its three inputs
// are handed over as values; nothing is parsed as a command and no shell is
// started.
#pragma once

#include <string>
#include <string_view>

namespace vardomel {
namespace platform {
class FileSystem;
}

struct ListingCommand {
  std::string directoryPrefix;  // put in front of "*.ico"
  bool sorted = true;
  std::string listingName;  // created in the current directory
};

// The classic form of one file line, e.g. "BIRD     ICO           766  12-22-26  12:43p";
// a time the date cannot show gives "BIRD     ICO           766  out of range".
std::string listingFileLine(std::string_view shortName, long long size, long long modifiedSeconds);

// Makes the whole listing text (lines ended by CR LF).
std::string makeListingText(platform::FileSystem& fs, const std::string& directoryPrefix, bool sorted);

// Makes the listing: it is created exclusively and written whole, or
// the run ends with the fatal error report. Gives the listing's descriptor,
// open for reading it back, so that it is never opened again by name and no
// one can swap another file in; -1: a file of that name came into being since
// the name was chosen, and nothing was written.
int writeListing(platform::FileSystem& fs, const ListingCommand& command);

}  // namespace vardomel

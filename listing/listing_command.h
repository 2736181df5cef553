// The host's own command interpreter for the one command the program runs:
// a directory listing of the icon files, perhaps sorted, into a new file.
// Its three inputs are handed over as values; nothing is parsed as a command.
#pragma once

#include <string>
#include <string_view>

namespace vardomel::platform {

class FileSystem;

struct ListingCommand {
  std::string directoryPrefix;  // put in front of "*.ico"
  bool sorted = true;
  std::string listingName;  // created in the current directory
};

// The classic form of one file line, e.g. "BIRD     ICO           766  12-22-26  12:43p";
// a time the date cannot show gives "BIRD     ICO           766  out of range".
std::string listingFileLine(std::string_view shortName, long long size, long long modifiedSeconds);

// Makes the whole listing text (lines ended by CR LF).
std::string makeListingText(FileSystem& fs, const std::string& directoryPrefix, bool sorted);

// Runs the command: the listing is created exclusively and written whole, or
// the run ends with the fatal error report. Gives the listing's descriptor,
// open for reading it back, so that it is never opened again by name and no
// one can swap another file in; -1: a file of that name came into being since
// the name was chosen, and nothing was written.
int runListingCommand(FileSystem& fs, const ListingCommand& command);

}  // namespace vardomel::platform

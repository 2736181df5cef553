// The temporary listing: its free name, the command that writes it, and the
// reader that yields the names of its icons one at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/run_records.h"
#include "console/console_writer.h"
#include "platform/io/text_file.h"

namespace vardomel {
namespace platform {
class FileSystem;
}

// "icon~N.$$$" with the smallest N from `first` on whose name is free in every form.
std::string findListingName(platform::FileSystem& fs, long first = 1);

// The listing as written: its name (the next free one if another file took
// the chosen name meanwhile) and the descriptor it is read back through.
struct MadeListing {
  std::string name;
  int fd = -1;
};

// Prints the listing message and has the listing written.
MadeListing makeListing(const RunOptions& options, const std::string& listingName, ConsoleWriter& console,
                        platform::FileSystem& fs);

// One read from the listing: a quoted text, or the text up to a comma or
// the end of the line, trailing blanks removed.
std::string readListingItem(platform::TextFileReader& listing);

// The base name of an item that stands for an icon file ("ICO" in
// characters 10 to 12): the text before its first blank. Not an icon: nullopt.
// An icon item without a blank ends the run ("Illegal function call").
std::optional<std::string> iconBaseName(std::string_view item);

// What the listing yields for one icon: its base name, and the path formed
// from the icon directory, the base name and ".ICO".
struct ListedIcon {
  std::string baseName;
  std::string path;
};

class ListingReader {
 public:
  ListingReader(platform::FileSystem& fs, const RunOptions& options) : fs_(fs), options_(options) {}

  // Reads the listing back through the descriptor that wrote it.
  void adopt(const MadeListing& listing);
  // The next icon; none once the listing is exhausted.
  std::optional<ListedIcon> nextIcon();
  bool exhausted() const { return exhausted_; }

  void closeListing() { listing_.close(); }
  const std::string& listingName() const { return listingName_; }

 private:
  platform::FileSystem& fs_;
  const RunOptions& options_;
  platform::TextFileReader listing_;
  std::string listingName_;
  bool exhausted_ = false;
};

}  // namespace vardomel

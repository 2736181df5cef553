// The temporary listing: its free name, the command that writes it, and the
// reader that yields its icons one at a time, with the key-press test and
// the stop question before each icon file is opened.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/byte_file.h"
#include "common/run_records.h"
#include "console/console_writer.h"
#include "platform/text_file.h"

namespace vardomel {
namespace platform {
class FileSystem;
class Keyboard;
}  // namespace platform

// "icon~N.$$$" with the smallest N from `first` on whose name is free in every form.
std::string findListingName(platform::FileSystem& fs, long first = 1);

// Prints the listing message and has the listing written. Gives the name
// written: the next free one if another file took the chosen name meanwhile.
std::string makeListing(const RunOptions& options, const std::string& listingName, ConsoleWriter& console,
                        platform::FileSystem& fs);

// One read from the listing: a quoted text, or the text up to a comma or
// the end of the line, trailing blanks removed.
std::string readListingItem(platform::TextFileReader& listing);

// The base name of an item that stands for an icon file ("ICO" in
// characters 10 to 12): the text before its first blank. Not an icon: nullopt.
// An icon item without a blank ends the run ("Illegal function call").
std::optional<std::string> iconBaseName(std::string_view item);

// The stop question's answer: nullopt when the line is refused.
std::optional<std::string> parseStopAnswer(std::string_view line);

struct NextIcon {
  enum class Kind { icon, exhausted, stop };
  Kind kind = Kind::exhausted;
  std::string baseName;
  std::string path;
  ByteFile* file = nullptr;
};

class ListingReader {
 public:
  ListingReader(platform::FileSystem& fs, platform::Keyboard& keyboard, ConsoleWriter& console,
                const RunOptions& options)
      : fs_(fs), keyboard_(keyboard), console_(console), options_(options) {}

  void open(const std::string& listingName);
  NextIcon nextIcon();
  bool exhausted() const { return exhausted_; }

  void closeListing() { listing_.close(); }
  void closeIcon() { icon_.close(); }
  const std::string& listingName() const { return listingName_; }

 private:
  bool keyPressTest();  // true: stop the run

  platform::FileSystem& fs_;
  platform::Keyboard& keyboard_;
  ConsoleWriter& console_;
  const RunOptions& options_;
  platform::TextFileReader listing_;
  std::string listingName_;
  bool exhausted_ = false;
  ByteFile icon_;
};

}  // namespace vardomel

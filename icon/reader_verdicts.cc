/*
 * Ties each reader to the function that models it, its printed name and the package build
 * modelled. One check goes unchanged to each model in turn, and the verdicts come back in table
 * order; nothing is kept between calls.
 */
#include "icon/reader_verdicts.h"

#include <iterator>

#include "icon/readers/models.h"

namespace vardomel::icon {
namespace {

struct Model {
  Reader reader;
  ReaderVerdict (*verdictOf)(const IconCheck&);
};

// Rows must stand in the order of allReaders: readerVerdicts picks them by index, and the assert
// below compares only the counts.
constexpr Model models[] = {
    {Reader::gdkPixbuf, readers::gdkPixbufVerdict},     {Reader::chromium, readers::chromiumVerdict},
    {Reader::imagemagick, readers::imagemagickVerdict}, {Reader::icotool, readers::icotoolVerdict},
    {Reader::pillow, readers::pillowVerdict},
};
static_assert(std::size(models) == allReaders.size(), "one model per reader");

// Kept in the order of allReaders by hand; static storage keeps the span from readerBuilds valid
// after the call.
constexpr ReaderBuild builds[] = {
    {Reader::gdkPixbuf, "libgdk-pixbuf-2.0-0", "2.42.10+dfsg-1+deb12u4"},
    {Reader::chromium, "chromium", "156.0.8078.159-1~deb12u1"},
    {Reader::imagemagick, "imagemagick-6.q16", "8:6.9.11.60+dfsg-1.6+deb12u17"},
    {Reader::icotool, "icoutils", "0.32.3-4"},
    {Reader::pillow, "python3-pil", "9.4.0-1.1+deb12u1"},
};

}  // namespace

// The default stands for pillow, so a reader added without its own case would be named "pillow"
// too.
std::string_view readerName(Reader reader) {
  switch (reader) {
    case Reader::gdkPixbuf:
      return "gdk-pixbuf";
    case Reader::chromium:
      return "chromium";
    case Reader::imagemagick:
      return "imagemagick";
    case Reader::icotool:
      return "icotool";
    default:
      return "pillow";
  }
}

std::string_view verdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::reads:
      return "reads";
    case Verdict::warns:
      return "warns";
    default:
      return "refuses";
  }
}

std::vector<ReaderVerdict> readerVerdicts(const IconCheck& check) {
  std::vector<ReaderVerdict> verdicts;
  for (std::size_t r = 0; r < allReaders.size(); ++r) verdicts.push_back(models[r].verdictOf(check));
  return verdicts;
}

std::span<const ReaderBuild> readerBuilds() { return builds; }

}  // namespace vardomel::icon

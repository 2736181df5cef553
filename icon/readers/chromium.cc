// Chromium 156 (Debian 12: chromium 156.0.8078.x), asked as an <img> in a
// headless page, refused when its naturalWidth is 0. Blink's icon decoder
// (third_party/blink/renderer/platform/image-decoders/ico/
// ico_image_decoder.cc) gives the image's size from the directory before
// it decodes a pixel, so only a file whose header or directory it cannot
// read is refused.
#include "icon/readers/model_support.h"
#include "icon/readers/models.h"

namespace vardomel::icon::readers {
namespace {

constexpr CodeVerdict table[] = {
    // ICOImageDecoder::ProcessDirectory: a header it cannot read, a type
    // other than icon or cursor, no entry.
    {"file-cut", X},
    {"not-icon", X},
    {"file-reserved", X},
    {"file-count-zero", X},
    // ICOImageDecoder::ProcessDirectoryEntries: an image that starts
    // inside the directory fails the file.
    {"entry-offset", X},
};
static_assert(allCodesKnown(table), "every row of the table is a code of the check");

}  // namespace

ReaderVerdict chromiumVerdict(const IconCheck& check) {
  VerdictBuilder verdict(Reader::chromium);
  for (const Finding& finding : check.findings) verdict.raise(verdictOf(table, finding.code), finding.code);
  return verdict.take();
}

}  // namespace vardomel::icon::readers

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
    // ImageDecoder::Create (image_decoder.cc, SniffMimeTypeInternal) takes
    // the file by its first bytes, 00 00 01 00 or 00 00 02 00 for an icon,
    // and PNG, GIF, JPEG and BMP for their own decoders; then
    // ICOImageDecoder::ProcessDirectory: a header it cannot read, a type
    // other than icon or cursor, no entry, a directory cut short.
    {"file-cut", X},
    {"not-icon", X},
    {"file-reserved", X},
    {"file-count-zero", X},
    // ICOImageDecoder::ProcessDirectoryEntries: any entry whose image starts
    // inside the header or directory fails the file; nothing else of the
    // other images is looked at, and the chosen one is drawn lazily.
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

// The fuzz targets' bodies, shared by the libFuzzer binaries and by the
// ordinary tests, which replay the committed corpus and every input that
// ever found a fault. Each aborts when an invariant breaks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vardomel::fuzz {

// Arguments (split at NUL bytes) through the command-line reader and colour choice.
void commandLine(const std::uint8_t* data, std::size_t size);
// A listing's text through the item reader and the icon test.
void listingItems(const std::uint8_t* data, std::size_t size);
// Names (split at '/' and NUL) through short-name assignment and look-up.
void shortNames(const std::uint8_t* data, std::size_t size);
// An icon file through inspection, transfer and labelling onto a page.
void iconOntoPage(const std::uint8_t* data, std::size_t size);
// A whole icon file through the decoder of RENDER=ALL and into a cell.
void iconDecoder(const std::uint8_t* data, std::size_t size);
// A whole icon file through the check of CHECK=ALL and the readers' verdicts,
// and the same bytes as a name through its table field.
void iconCheck(const std::uint8_t* data, std::size_t size);

}  // namespace vardomel::fuzz

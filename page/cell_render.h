// An icon's chosen image made into its cell: 32 x 32 page palette indices.
// A larger image is reduced by area averaging, a smaller one enlarged by the
// largest whole factor, either way keeping its aspect, centred; an opaque
// pixel takes the nearest palette colour, a transparent one the background.
#pragma once

#include <array>
#include <cstdint>

#include "common/run_records.h"
#include "icon/icon_decoder.h"
#include "page/page_rows.h"
#include "platform/byte_file.h"

namespace vardomel {

constexpr std::int32_t cellPixels = 32;
// Rows from the top, pixels from the left.
using CellIndices = std::array<std::uint8_t, cellPixels * cellPixels>;

// The palette index nearest to a colour: the least squared distance, the
// lower index on a tie.
std::uint8_t nearestPaletteIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

CellIndices renderCell(const icon::DecodedImage& image, std::uint8_t backgroundIndex);

// The cell's 32 lines into the page, as the classic transfer writes them.
void drawCell(const CellIndices& cell, std::int32_t cellX, std::int32_t cellY, PageRows& page);

// Reads the whole icon file with one positioned read and draws its chosen
// image into the cell. False, with nothing drawn, when no rule can decode
// the file (or it is empty or longer than the decoder takes): then it is
// drawn from the fixed positions.
bool drawInItsOwnColours(platform::ByteFile& iconFile, std::int32_t cellX, std::int32_t cellY,
                         const ColourScheme& scheme, PageRows& page);

}  // namespace vardomel

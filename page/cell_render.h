// An icon's chosen image made into its cell: 32 x 32 page palette indices.
// A larger image is reduced by area averaging, a smaller one enlarged by the
// largest whole factor, either way keeping its aspect, centred; a pixel with
// some alpha is its colour over the background and takes palette colours by
// error diffusion and refinement, or each the nearest; a pixel of no alpha
// is the background.
#pragma once

#include <array>
#include <cstdint>

#include "common/run_records.h"
#include "icon/icon_decoder.h"
#include "page/cell_colours.h"
#include "page/page_rows.h"
#include "platform/io/byte_file.h"

namespace vardomel {

// How the opaque pixels take palette colours: dithered (cell_dither.h), or
// each the nearest (DITHER=NO).
enum class CellColours { dithered, nearest };

// The cell in true colour: each pixel with some alpha its colour over the
// background, rounded to 8 bits.
TrueColourCell trueColourCell(const icon::DecodedImage& image, std::uint8_t backgroundIndex);

CellIndices renderCell(const icon::DecodedImage& image, std::uint8_t backgroundIndex, CellColours colours);

// The cell's 32 lines into the page, as the classic transfer writes them.
void drawCell(const CellIndices& cell, std::int32_t cellX, std::int32_t cellY, PageRows& page);

// What a cell drawn in its own colours shows on the page: an index says
// so, since a sound file can still leave its cell in the page's colour.
// (Never empty: a wholly clear image is passed over by the choice.)
enum class OwnColoursCell : std::uint8_t {
  notDrawn,        // no rule decodes the file into anything: nothing was drawn
  shown,           // at least one pixel differs from the page colour
  pageColourOnly,  // drawn, but every pixel takes the page colour
};

// Reads the whole icon file with one positioned read and draws its chosen
// image into the cell. Not drawn, with nothing written, when no rule can
// decode the file (or it is empty or longer than the decoder takes): then
// it is drawn from the fixed positions.
OwnColoursCell drawInItsOwnColours(platform::ByteFile& iconFile, std::int32_t cellX, std::int32_t cellY,
                                   const ColourScheme& scheme, CellColours colours, PageRows& page);
// The same from the file's bytes, read already.
OwnColoursCell drawInItsOwnColours(std::span<const std::uint8_t> file, std::int32_t cellX, std::int32_t cellY,
                                   const ColourScheme& scheme, CellColours colours, PageRows& page);

}  // namespace vardomel

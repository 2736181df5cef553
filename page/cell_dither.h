// The colours of a RENDER=ALL cell chosen as a person sees them: serpentine
// Floyd-Steinberg error diffusion, then a direct binary search on the error
// as the eye blurs it. All in integers, so the same to the pixel everywhere.
// Transparent pixels are the background: they never change, and no error
// enters or leaves them.
#pragma once

#include <cstdint>

#include "page/cell_colours.h"

namespace vardomel {

// Even rows left to right, odd rows right to left; each channel carries
// 16 times its colour plus the error it received.
CellIndices diffuseErrors(const TrueColourCell& cell, std::uint8_t backgroundIndex);

constexpr std::int32_t refinementPassLimit = 16;

// Passes in raster order over the drawn pixels, each pixel taking the
// palette colour that lowers the blurred error most, until a pass changes
// nothing or `passLimit` passes are made. Returns the passes made.
std::int32_t refineCell(const TrueColourCell& cell, CellIndices& indices, std::int32_t passLimit = refinementPassLimit);

// Diffusion, then refinement.
CellIndices ditherCell(const TrueColourCell& cell, std::uint8_t backgroundIndex);

}  // namespace vardomel

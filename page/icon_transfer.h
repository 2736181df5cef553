// The transfer of an icon's 32 lines into its cell: read from the fixed
// positions of the accepted form, the mask merged onto the background.
#pragma once

#include <cstdint>

#include "common/run_records.h"
#include "page/page_rows.h"
#include "platform/io/byte_file.h"

namespace vardomel {

void drawIcon(platform::ByteFile& iconFile, std::int32_t cellX, std::int32_t cellY, const ColourScheme& scheme,
              PageRows& page);

}  // namespace vardomel

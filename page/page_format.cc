/*
 * Joins base name, number and extension, putting a zero before a one-character number: 2 gives 02.
 */
#include "page/page_format.h"

namespace vardomel::page {

std::string pageFileName(std::string_view baseName, std::int32_t pageNumber) {
  std::string number = std::to_string(pageNumber);
  if (number.size() < 2) number.insert(0, "0");
  return std::string(baseName) + number + ".BMP";
}

}  // namespace vardomel::page

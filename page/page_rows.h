// Where the positioned writes onto a page go: the page file, or in a test a
// picture in memory. Positions are 1-based file positions (page_format.h).
#pragma once

#include <cstdint>

namespace vardomel {

class PageRows {
 public:
  virtual void writeAt(std::int32_t position, const std::uint8_t* bytes, std::int32_t count) = 0;

 protected:
  ~PageRows() = default;
};

}  // namespace vardomel

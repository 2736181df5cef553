// The built-in label font: 55 glyphs eight rows high, rendered once per run
// into page pixel bytes in the colours of the background, and a character
// table from codes 0-127 to glyphs.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vardomel {

class LabelFont {
 public:
  static constexpr int glyphCount = 55;
  static constexpr int glyphRows = 8;

  static LabelFont build(std::uint8_t background);

  int glyphFor(int code) const;
  std::span<const std::uint8_t> glyphRow(int glyph, int row) const;
  int glyphWidth(int glyph) const { return width_[static_cast<std::size_t>(glyph)]; }

  std::uint8_t backgroundPair() const { return backgroundPair_; }
  std::uint8_t inkPair() const { return inkPair_; }
  std::uint8_t inkLeft() const { return inkLeft_; }
  std::uint8_t inkRight() const { return inkRight_; }

 private:
  std::array<std::uint8_t, 128> characterTable_{};
  std::vector<std::uint8_t> bytes_;  // every row of every glyph, glyph by glyph
  std::array<int, glyphCount> width_{};
  std::array<int, glyphCount> offset_{};
  std::uint8_t backgroundPair_ = 0, inkPair_ = 0, inkLeft_ = 0, inkRight_ = 0;
};

}  // namespace vardomel

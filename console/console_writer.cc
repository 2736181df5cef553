#include "console/console_writer.h"

#include "common/text.h"

namespace vardomel {
namespace {
constexpr char bellCharacter = 7;
}  // namespace

std::string countPiece(std::int32_t count) {
  std::int64_t magnitude = count < 0 ? -std::int64_t{count} : std::int64_t{count};
  return (count < 0 ? "-" : " ") + std::to_string(magnitude) + " ";
}

void ConsoleWriter::print(std::string_view piece) {
  auto length = static_cast<std::int32_t>(piece.size());
  if (column_ != 0 && length > lineWidth - column_) endLine();
  pending_ += piece;
  column_ += length;
}

void ConsoleWriter::printName(std::string_view piece) { print(controlBytesShown(piece)); }

void ConsoleWriter::printCount(std::int32_t count) { print(countPiece(count)); }

void ConsoleWriter::endLine() {
  pending_ += lineEnd;
  column_ = 0;
  // A line at a time to the sink, which writes at once to a terminal.
  hand();
}

void ConsoleWriter::bell() { pending_ += bellCharacter; }

void ConsoleWriter::writeDirect(std::string_view bytes) {
  hand();
  // Straight to the sink, without a copy: the fatal error report must come
  // out also when memory has run out. What is written direct is awaited.
  sink_(bytes);
  if (drain_) drain_();
}

void ConsoleWriter::hand() {
  if (pending_.empty()) return;
  sink_(pending_);
  pending_.clear();
}

void ConsoleWriter::flush() {
  hand();
  if (drain_) drain_();
}

}  // namespace vardomel

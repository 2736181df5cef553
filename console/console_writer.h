// Everything the program prints goes out in pieces through one writer, which
// keeps lines within 80 columns: a piece that does not fit into the rest of
// the line starts a new one. Lines end with CR LF.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vardomel {

class ConsoleWriter {
 public:
  using Sink = std::function<void(std::string_view)>;
  using Drain = std::function<void()>;
  static constexpr std::int32_t lineWidth = 80;

  // `drain`: where the sink gathers bytes, what hands them on.
  explicit ConsoleWriter(Sink sink, Drain drain = {}) : sink_(std::move(sink)), drain_(std::move(drain)) {}

  void print(std::string_view piece);
  // A piece that came from outside the program (a path, a keyword value, a
  // name): its control bytes are shown as `_`, so that no name can steer the
  // terminal.
  void printName(std::string_view piece);
  void printCount(std::int32_t count);
  void endLine();
  void bell();
  // Written as it stands, outside the piece rule: the stop question's prompt
  // and the fatal error report. The caller says where the line now stands.
  void writeDirect(std::string_view bytes);
  void lineRestarted() { column_ = 0; }

  // Hands what is pending to the sink and drains it: before waiting for
  // input, and at the end.
  void flush();

 private:
  void hand();

  Sink sink_;
  Drain drain_;
  std::string pending_;
  std::int32_t column_ = 0;
};

// A count as one piece: its sign character (a blank from zero up), its digits
// and a blank.
std::string countPiece(std::int32_t count);

}  // namespace vardomel

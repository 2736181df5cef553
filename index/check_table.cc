/*
 * Builds the CHECK=ALL table row by row. addIcon turns one icon's findings and verdicts into rows,
 * addRow joins each row's seven fields, and tsvField escapes the text that could otherwise break a
 * row. The rows go through file(), which opens the output and adds the header on first use, so
 * write() belongs after the last addIcon.
 */
#include "index/check_table.h"

#include <algorithm>

#include "common/text.h"
#include "platform/names/replaced_file.h"

namespace vardomel {
namespace {

constexpr std::string_view tableExtension = ".TSV";
constexpr std::string_view header = "name\timage\tkind\tcode\tvalue\tdetail\trepair\n";
constexpr char hexDigits[] = "0123456789ABCDEF";
constexpr char32_t firstC1Control = 0x80;
constexpr char32_t lastC1Control = 0x9F;
// U+2028 and U+2029, where a line splitter breaks a line.
constexpr std::string_view lineSeparator = "\xE2\x80\xA8";
constexpr std::string_view paragraphSeparator = "\xE2\x80\xA9";

void addHex(std::string& out, unsigned char byte) {
  out += "\\x";
  out += hexDigits[byte >> 4];
  out += hexDigits[byte & 0x0F];
}

// The code point of a valid two-byte sequence: only those can be C1 controls.
char32_t twoByteCodePoint(std::string_view sequence) {
  // The lead byte gives the upper five bits, the continuation byte the lower six: C2 85 gives
  // (0x02 << 6) | 0x05 = 0x85, a C1 control.
  return (static_cast<char32_t>(static_cast<unsigned char>(sequence[0]) & 0x1F) << 6) |
         (static_cast<unsigned char>(sequence[1]) & 0x3F);
}

// A finding's detail is the program's own text, but it is written as a
// field all the same, so that a row can never break.
void addRow(platform::ReplacingFile& rows, std::string_view name, std::int32_t image, std::string_view kind,
            std::string_view code, std::string_view value, std::string_view detail, std::string_view repair) {
  // Only `detail` is escaped here. `name` must arrive already escaped, as a second pass would
  // double its backslashes; the other fields are written as they come.
  std::string row(name);
  row += '\t';
  row += std::to_string(image);
  for (std::string_view field : {kind, code, value}) {
    row += '\t';
    row += field;
  }
  row += '\t';
  row += tsvField(detail);
  row += '\t';
  row += repair;
  row += '\n';
  rows.add(row);
}

}  // namespace

std::string checkTableName(std::string_view pageBaseName) {
  return std::string(pageBaseName) + std::string(tableExtension);
}

std::string tsvField(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    std::size_t maximal = 1;
    std::size_t length = utf8SequenceAt(bytes, maximal);
    std::string_view sequence = bytes.substr(0, length);
    auto first = static_cast<unsigned char>(bytes[0]);
    if (length == 0) {
      // Dropping a single byte lets decoding resume at the very next one, so E2 82 61 becomes
      // \xE2\x82a and the letter survives.
      addHex(out, first);  // not UTF-8: each byte on its own
      bytes.remove_prefix(1);
      continue;
    }
    bytes.remove_prefix(length);
    if (length == 1) {
      if (first == '\t') {
        out += "\\t";
      } else if (first == '\n') {
        out += "\\n";
      } else if (first == '\\') {
        // Doubling the backslash keeps the escapes reversible: a real tab gives \t, while a
        // backslash followed by t gives \\t.
        out += "\\\\";
      } else if (isControlByte(static_cast<char>(first)) || first == '"') {
        addHex(out, first);
      } else {
        out += static_cast<char>(first);
      }
      continue;
    }
    if (length == 2) {
      char32_t code = twoByteCodePoint(sequence);
      if (code >= firstC1Control && code <= lastC1Control) {
        for (char c : sequence) addHex(out, static_cast<unsigned char>(c));
        continue;
      }
    }
    if (sequence == lineSeparator || sequence == paragraphSeparator) {
      for (char c : sequence) addHex(out, static_cast<unsigned char>(c));
      continue;
    }
    out += sequence;
  }
  return out;
}

CheckTable::CheckTable(platform::FileSystem& fs, std::string_view pageBaseName)
    : fs_(fs), tableName_(checkTableName(pageBaseName)) {}

void CheckTable::addIcon(std::string_view name, const icon::IconCheck& check,
                         const std::vector<icon::ReaderVerdict>& verdicts,
                         const std::vector<icon::FindingPlace>& mended) {
  std::string field = tsvField(name);
  for (const icon::Finding& finding : check.findings) {
    // A finding is matched by code and image together, so the same code on another image is not
    // marked as repaired.
    bool done =
        std::find(mended.begin(), mended.end(), icon::FindingPlace{finding.code, finding.image}) != mended.end();
    // "repaired" takes precedence over "yes", which marks a repairable finding that is not in
    // `mended`.
    addRow(file(), field, finding.image, "finding", finding.code, icon::severityName(finding.severity), finding.what(),
           done                 ? "repaired"
           : finding.repairable ? "yes"
                                : "no");
  }
  for (const icon::ReaderVerdict& verdict : verdicts) {
    std::string because;
    for (std::string_view code : verdict.because) because += (because.empty() ? "" : " ") + std::string(code);
    // A verdict concerns the whole file, hence image 0; its codes, joined by spaces, fill the
    // detail column, and "-" keeps the column count equal to the header's.
    addRow(file(), field, 0, "reader", icon::readerName(verdict.reader), icon::verdictName(verdict.verdict), because,
           "-");
  }
}

platform::ReplacingFile& CheckTable::file() {
  if (!file_) {
    file_.emplace(fs_, tableName_, FailSegment::pageFile, platform::TemporaryFile::table);
    file_->add(header);
  }
  return *file_;
}

// Going through file() means that a run without icons still puts a table in place, holding just
// the header.
void CheckTable::write() { file().putInPlace(); }

}  // namespace vardomel

// What the models of the readers share: the verdict each builds from the
// check's findings and facts, and the look-ups into the check they make.
// Every model reads the file only as the check parsed it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "icon/icon_check.h"
#include "icon/reader_verdicts.h"

namespace vardomel::icon::readers {

inline constexpr Verdict R = Verdict::reads;
inline constexpr Verdict W = Verdict::warns;
inline constexpr Verdict X = Verdict::refuses;

// A reader's verdict as its rules raise it: the worst one counts, with
// every code that gives it.
class VerdictBuilder {
 public:
  explicit VerdictBuilder(Reader reader) : verdict_{reader, Verdict::reads, {}} {}
  void raise(Verdict v, std::string_view code) {
    if (v == Verdict::reads) return;
    if (v > verdict_.verdict) {
      verdict_.verdict = v;
      verdict_.because.clear();
    }
    if (v == verdict_.verdict &&
        std::find(verdict_.because.begin(), verdict_.because.end(), code) == verdict_.because.end())
      verdict_.because.push_back(code);
  }
  Verdict now() const { return verdict_.verdict; }
  ReaderVerdict take() { return std::move(verdict_); }

 private:
  ReaderVerdict verdict_;
};

// The facts of the image of entry `entry` (from 1); none for 0 or an entry
// the check did not list.
inline const ImageFacts* imageOf(const IconCheck& check, std::int32_t entry) {
  // The check lists the entries' facts in their order, one each.
  auto at = static_cast<std::size_t>(entry) - 1;
  if (entry < 1 || at >= check.images.size() || check.images[at].entry != entry) return nullptr;
  return &check.images[at];
}

// The first of `codes` that the check gives image `entry` (any image when
// `entry` is 0) or the file as a whole: why a reader stops where its model
// says it does; `otherwise` when the check gives none of them.
inline std::string_view firstFinding(const IconCheck& check, std::int32_t entry,
                                     std::initializer_list<std::string_view> codes,
                                     std::string_view otherwise = readerLimitReason) {
  for (std::string_view code : codes)
    for (const Finding& finding : check.findings)
      if (finding.code == code && (entry == 0 || finding.image == entry || finding.image == 0)) return code;
  return otherwise;
}

inline bool imageHasFinding(const IconCheck& check, std::int32_t entry, std::string_view code) {
  return std::any_of(check.findings.begin(), check.findings.end(),
                     [&](const Finding& f) { return f.code == code && f.image == entry; });
}

// A verdict for each finding code, as one reader gives it when nothing
// finer decides; codes not listed are read.
struct CodeVerdict {
  std::string_view code;
  Verdict verdict;
};

template <std::size_t N>
constexpr bool allCodesKnown(const CodeVerdict (&table)[N]) {
  return std::all_of(std::begin(table), std::end(table),
                     [](const CodeVerdict& row) { return isFindingCode(row.code); });
}

template <std::size_t N>
Verdict verdictOf(const CodeVerdict (&table)[N], std::string_view code) {
  for (const CodeVerdict& row : table)
    if (row.code == code) return row.verdict;
  return Verdict::reads;
}

// The readers' shared ways of reading the file.
inline constexpr std::uint32_t coreHeaderBytes = 12;
inline constexpr std::uint32_t infoHeaderBytes = 40;
inline constexpr std::uint32_t rle8 = 1;
inline constexpr std::uint32_t rle4 = 2;
inline constexpr std::uint32_t bitFields = 3;
inline constexpr std::int32_t trueColourDepth = 32;

}  // namespace vardomel::icon::readers

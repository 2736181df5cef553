#include "icon/icon_repair.h"

#include <algorithm>
#include <set>

#include "icon/icon_decoder.h"
#include "icon/icon_layout.h"
#include "icon/reader_verdicts.h"
#include "platform/io/host_error.h"

namespace vardomel::icon {
namespace {

using namespace directory;  // the header and directory layout (icon_layout.h)
constexpr std::size_t fileHeaderBytes = headerBytes;
constexpr std::int32_t largestIndexedDepth = 8;

// Lowest byte first, as icon files store numbers: 744 in four bytes becomes E8 02 00 00. The
// caller makes sure that all `size` bytes lie inside the vector.
void putLe(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// One byte cannot hold 256, so the directory writes it as 0; 32 stays 0x20.
std::uint8_t sideByte(std::int32_t side) { return side >= sideOfZero ? 0 : static_cast<std::uint8_t>(side); }

const ImageFacts* imageOf(const IconCheck& check, std::int32_t entry) {
  // The check lists the entries' facts in their order, one each.
  auto at = static_cast<std::size_t>(entry) - 1;
  // Entries count from 1. For entry 0 the subtraction above wraps round, so the sign is tested
  // before the index is used.
  if (entry < 1 || at >= check.images.size() || check.images[at].entry != entry) return nullptr;
  return &check.images[at];
}

// A finding that leaves the directory unsettled: an error its bytes cannot
// mend, or a compressed bitmap, whose extent no rule gives.
bool unsettles(const Finding& finding) {
  return (finding.severity == Severity::error && !finding.repairable) || finding.code == "dib-compressed";
}

std::string placeOf(const Finding& finding) {
  return std::string(finding.code) +
         (finding.image == 0 ? " in the file" : " in image " + std::to_string(finding.image));
}

std::set<FindingPlace> placesOf(const IconCheck& check) {
  std::set<FindingPlace> places;
  for (const Finding& finding : check.findings) places.insert({finding.code, finding.image});
  return places;
}

using Kind = RepairOutcome::Kind;

constexpr char changedWhileRepaired[] = "it changed while being repaired";

RepairOutcome outcome(Kind kind, std::string why, const IconCheck& after) {
  RepairOutcome result;
  result.kind = kind;
  result.why = std::move(why);
  result.after = after;
  return result;
}

std::string hostText(int errorNumber) { return platform::errorTextFor(errorNumber); }

// What the file holds now, read whole.
std::vector<std::uint8_t> readWhole(platform::ByteFile& file) {
  std::int64_t length = file.length();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)));
  // File positions are 1-based, so 1 is the first byte.
  if (!bytes.empty()) file.readAt(1, bytes.data(), static_cast<std::int32_t>(bytes.size()));
  return bytes;
}

// Why the check of the repaired file does not prove the repair; empty when
// it does.
std::string disproof(const IconCheck& before, const IconCheck& after, const std::vector<FindingPlace>& mended,
                     std::span<const std::uint8_t> old, std::span<const std::uint8_t> now) {
  // Sets make a code found twice in one image count once. Old findings that were not mended may
  // remain; only a mended one that persists, or one not there before, disproves the repair.
  std::set<FindingPlace> was = placesOf(before);
  std::set<FindingPlace> is = placesOf(after);
  for (const FindingPlace& place : mended)
    if (is.count(place) != 0) return "the check afterwards still finds " + std::string(place.first);
  for (const FindingPlace& place : is)
    if (was.count(place) == 0) return "the check afterwards finds " + std::string(place.first) + ", new";
  if (decodeEveryImage(old) != decodeEveryImage(now)) return "an image decodes to other pixels afterwards";
  return {};
}

// The directory with the mends of the chosen findings, and which those were.
struct Mending {
  std::vector<std::uint8_t> directory;
  std::vector<FindingPlace> mended;
};

Mending mend(const IconCheck& check, std::span<const std::uint8_t> file, std::size_t directoryEnd,
             const std::vector<bool>& chosen) {
  Mending result{std::vector<std::uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(directoryEnd)), {}};
  std::vector<std::uint8_t>& directory = result.directory;
  for (std::size_t i = 0; i < check.findings.size(); ++i) {
    const Finding& finding = check.findings[i];
    if (!chosen[i]) continue;
    const ImageFacts* image = imageOf(check, finding.image);
    std::size_t at = fileHeaderBytes + static_cast<std::size_t>(finding.image - 1) * entryBytes;
    if (!image || finding.image < 1 || at + entryBytes > directory.size()) continue;
    std::string_view code = finding.code;
    if (code == "entry-size" || code == "entry-255") {
      directory[at + entryWidth] = sideByte(image->width);
      directory[at + entryHeight] = sideByte(image->height);
    } else if (code == "entry-bits") {
      putLe(directory, at + entryBitCount, static_cast<std::uint64_t>(image->depth), 2);
    } else if (code == "entry-planes") {
      putLe(directory, at + entryPlanes, 1, 2);
    } else if (code == "entry-colours") {
      directory[at + entryColours] =
          static_cast<std::uint8_t>(image->depth < largestIndexedDepth ? 1U << image->depth : 0U);
    } else if (code == "entry-bytes") {
      putLe(directory, at + entryBytesInResource, image->bytes, 4);
    } else if (code == "entry-reserved") {
      directory[at + entryReserved] = 0;
    } else {
      continue;
    }
    result.mended.push_back({finding.code, finding.image});
  }
  return result;
}

// The first reader whose verdict the file with `directory` in place of its
// own makes worse than `before` gives it; empty when none.
std::string_view worsenedReader(const std::vector<ReaderVerdict>& before, std::span<const std::uint8_t> file,
                                const std::vector<std::uint8_t>& directory) {
  std::vector<std::uint8_t> repaired(file.begin(), file.end());
  std::copy(directory.begin(), directory.end(), repaired.begin());
  std::vector<ReaderVerdict> after = readerVerdicts(checkIcon(repaired));
  for (std::size_t r = 0; r < before.size() && r < after.size(); ++r)
    if (after[r].verdict > before[r].verdict) return readerName(after[r].reader);
  return {};
}

}  // namespace

RepairPlan planRepair(const IconCheck& check, std::span<const std::uint8_t> file) {
  RepairPlan plan;
  if (std::none_of(check.findings.begin(), check.findings.end(), [](const Finding& f) { return f.repairable; }))
    return plan;
  for (const Finding& finding : check.findings)
    if (unsettles(finding)) {
      plan.why = placeOf(finding) + " is not settled by the bytes";
      return plan;
    }
  // A mend may change the image a reader takes: each must be one whose
  // pixels are there to take.
  std::vector<std::optional<DecodedImage>> decoded = decodeEveryImage(file);
  if (std::find(decoded.begin(), decoded.end(), std::nullopt) != decoded.end()) {
    plan.why = "one of its images does not decode";
    return plan;
  }
  // Only the directory is ever rewritten.
  std::size_t directoryEnd = std::min(file.size(), fileHeaderBytes + check.images.size() * entryBytes);
  std::vector<bool> chosen(check.findings.size());
  for (std::size_t i = 0; i < chosen.size(); ++i) chosen[i] = check.findings[i].repairable;
  // No mend that a reader would take worse than the file as it is: each
  // that does alone is left out, and when the rest together still do, none
  // is made.
  std::vector<ReaderVerdict> before = readerVerdicts(check);
  Mending mending = mend(check, file, directoryEnd, chosen);
  if (!worsenedReader(before, file, mending.directory).empty()) {
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      if (!chosen[i]) continue;
      std::vector<bool> alone(chosen.size());
      alone[i] = true;
      if (!worsenedReader(before, file, mend(check, file, directoryEnd, alone).directory).empty()) chosen[i] = false;
    }
    mending = mend(check, file, directoryEnd, chosen);
    if (std::string_view reader = worsenedReader(before, file, mending.directory); !reader.empty()) {
      plan.why = "the mends together would make " + std::string(reader) + "'s verdict worse";
      return plan;
    }
  }
  const std::vector<std::uint8_t>& directory = mending.directory;
  std::size_t from = directory.size();
  std::size_t to = 0;
  for (std::size_t i = 0; i < directory.size(); ++i)
    if (directory[i] != file[i]) {
      from = std::min(from, i);
      to = i + 1;
    }
  if (mending.mended.empty() || to == 0) return plan;
  DirectoryRepair repair;
  repair.mended = std::move(mending.mended);
  repair.from = from;
  repair.bytes.assign(directory.begin() + static_cast<std::ptrdiff_t>(from),
                      directory.begin() + static_cast<std::ptrdiff_t>(to));
  plan.repair = std::move(repair);
  return plan;
}

RepairOutcome repairInFull(platform::ByteFile& file, std::vector<std::uint8_t>& bytes, const IconCheck& before) {
  RepairPlan plan = planRepair(before, bytes);
  if (!plan.why.empty()) return outcome(Kind::notRepairable, plan.why, before);
  if (!plan.repair) return outcome(Kind::nothingToMend, {}, before);
  const DirectoryRepair& repair = *plan.repair;
  if (!file.canWrite()) return outcome(Kind::leftAlone, "it may not be written", before);
  if (file.linkOutOfFolder()) return outcome(Kind::leftAlone, "its name is a link out of the folder", before);
  if (!file.lockForRepair()) return outcome(Kind::leftAlone, "it cannot be locked, or another holds it", before);
  // Under the lock the name must still lead to the file that was read: a
  // file renamed over it since would keep its bytes while the repair went
  // into the one that lost the name.
  if (!file.nameLeadsHere()) return outcome(Kind::leftAlone, changedWhileRepaired, before);
  // Another hand may have changed it since it was read.
  auto span = static_cast<std::int32_t>(repair.bytes.size());
  auto position = static_cast<std::int32_t>(repair.from + 1);
  std::vector<std::uint8_t> onDisk(repair.bytes.size());
  file.readAt(position, onDisk.data(), span);
  std::vector<std::uint8_t> old(bytes.begin() + static_cast<std::ptrdiff_t>(repair.from),
                                bytes.begin() + static_cast<std::ptrdiff_t>(repair.from) + span);
  if (file.lookNow() != file.openedAs() || onDisk != old)
    return outcome(Kind::leftAlone, "it changed since it was read", before);
  auto takeBack = [&](const std::string& why) {
    // Only the bytes this repair wrote go back: where the span holds a byte
    // that is neither the old one nor the new, another writer put it there
    // meanwhile, and it is kept.
    std::vector<std::uint8_t> there(repair.bytes.size());
    file.readAt(position, there.data(), span);
    for (std::size_t i = 0; i < there.size(); ++i)
      if (there[i] != old[i] && there[i] != repair.bytes[i]) {
        bytes = readWhole(file);
        return outcome(Kind::leftAlone, why + "; another writer changed it meanwhile, and its bytes were kept",
                       checkIcon(bytes));
      }
    if (file.tryWriteAt(position, old.data(), span) != 0 || file.trySync() != 0)
      throw FatalError{errortext::ioError, FailSegment::iconFile, FailStep::write};
    bytes = readWhole(file);
    return outcome(Kind::takenBack, why, before);
  };
  if (int failure = file.tryWriteAt(position, repair.bytes.data(), span))
    return takeBack("the write failed: " + hostText(failure));
  if (int failure = file.trySync()) return takeBack("the flush to the disk failed: " + hostText(failure));
  if (!file.nameLeadsHere()) return takeBack(changedWhileRepaired);
  std::vector<std::uint8_t> now = readWhole(file);
  IconCheck after = checkIcon(now);
  if (std::string why = disproof(before, after, repair.mended, bytes, now); !why.empty()) return takeBack(why);
  bytes = std::move(now);
  RepairOutcome result = outcome(Kind::repaired, {}, after);
  result.mended = repair.mended;
  return result;
}

}  // namespace vardomel::icon

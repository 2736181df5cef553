/*
 * Compares three fixed stretches of one icon file with known bytes, picks an outcome, a counter
 * and a message from that, and prints one line for the file. The size word alone decides whether
 * the icon counts as defective; the file's length and the other two stretches decide whether it
 * may be repaired.
 */
#include "icon/header_check.h"

#include <algorithm>
#include <array>

#include "icon/icon_layout.h"

namespace vardomel {
namespace {
constexpr std::string_view reportedMessage = "     *** Warning ***   This Icon is Defective";
constexpr std::string_view repairedMessage = "     Defect Repaired";
constexpr std::string_view notRepairableMessage = "     Cannot be Repaired - Do not use it.";
// A link out of the icon folder may lead to any file the user can write.
constexpr std::string_view linkOutMessage = "     Not repaired: a link out of the folder";

template <std::size_t N>
bool equalBytes(const std::array<std::uint8_t, N>& a, const std::array<std::uint8_t, N>& b) {
  // Both arrays are N long by their type, so walking the length of a cannot run past the end of b.
  return std::equal(a.begin(), a.end(), b.begin());
}
}  // namespace

InspectionOutcome inspectIcon(platform::ByteFile& iconFile, std::string_view path, bool repairIcons,
                              RunCounters& counters, ConsoleWriter& console, std::string_view note) {
  std::array<std::uint8_t, 2> sizeWord{};
  std::array<std::uint8_t, 12> header{};
  std::array<std::uint8_t, 48> info{};
  iconFile.readAt(icon::sizeWordPosition, sizeWord.data(), static_cast<std::int32_t>(sizeWord.size()));
  iconFile.readAt(icon::headerPosition, header.data(), static_cast<std::int32_t>(header.size()));
  iconFile.readAt(icon::infoPosition, info.data(), static_cast<std::int32_t>(info.size()));
  bool repairable = iconFile.length() == icon::acceptedLength && equalBytes(header, icon::iconHeaderSignature) &&
                    equalBytes(info, icon::iconInfoSignature);

  ++counters.processed;
  InspectionOutcome outcome = InspectionOutcome::sound;
  // The note survives when the size word is sound; each defective branch below puts its own
  // message in its place.
  std::string_view message = note;
  if (equalBytes(sizeWord, icon::defectSizeWord)) {
    ++counters.defective;
    if (!repairIcons) {
      outcome = InspectionOutcome::reported;
      message = reportedMessage;
    } else if (repairable && iconFile.linkOutOfFolder()) {
      // Tested before the repairing branch, so that a file reached by such a link is counted as
      // defective but not written.
      outcome = InspectionOutcome::notRepairable;
      message = linkOutMessage;
    } else if (repairable) {
      ++counters.repaired;
      iconFile.writeAt(icon::sizeWordPosition, icon::goodSizeWord.data(),
                       static_cast<std::int32_t>(icon::goodSizeWord.size()));
      outcome = InspectionOutcome::repaired;
      message = repairedMessage;
    } else {
      outcome = InspectionOutcome::notRepairable;
      message = notRepairableMessage;
    }
  }
  console.printName(path);
  if (!message.empty()) console.print(message);
  console.endLine();
  return outcome;
}

}  // namespace vardomel

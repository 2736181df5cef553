// REPAIR=ALL: an icon's directory made true from its images' own bytes, in
// place, and proven afterwards. Only directory fields that the images prove
// are rewritten (sizes, bit count, planes, colour count, bytes-in-resource,
// the reserved byte); never a pixel, a mask, an image's header or the file's
// length.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "icon/icon_check.h"
#include "platform/io/byte_file.h"

namespace vardomel::icon {

// A finding, known by its code and the image it is in.
using FindingPlace = std::pair<std::string_view, std::int32_t>;

// The directory's changed span: its first changed byte and the new bytes
// from there to its last.
struct DirectoryRepair {
  std::size_t from = 0;
  std::vector<std::uint8_t> bytes;
  std::vector<FindingPlace> mended;
};

// A repair, or why there is none: `why` names a finding the bytes do not
// settle (then the file is left as it is); neither when nothing is to mend.
struct RepairPlan {
  std::optional<DirectoryRepair> repair;
  std::string why;
};

RepairPlan planRepair(const IconCheck& check, std::span<const std::uint8_t> file);

struct RepairOutcome {
  enum class Kind : std::uint8_t {
    nothingToMend,
    repaired,
    notRepairable,  // a finding the bytes do not settle
    leftAlone,      // the file may not or should not be written now
    takenBack,      // written, but the proof failed: the old bytes are back
  };
  Kind kind = Kind::nothingToMend;
  std::string why;
  std::vector<FindingPlace> mended;
  IconCheck after;  // the file as the repair leaves it
};

// Repairs the open `file`, whose bytes `bytes` gave the check `before`: under
// the file's own lock, only when it is the file that was read (its length,
// time and identity as at the open, its directory's bytes as read), in one
// write of the changed span and a flush to the disk; then reads it again
// and proves the repair: every mended finding gone, no new one, every image
// decoding to the same pixels. When a step fails the old bytes go back.
// `bytes` is the file as it ends.
RepairOutcome repairInFull(platform::ByteFile& file, std::vector<std::uint8_t>& bytes, const IconCheck& before);

}  // namespace vardomel::icon

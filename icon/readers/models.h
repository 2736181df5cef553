// One model per real reader: what the reader, as the named Debian build
// ships it, does with an icon file, told from the check's findings and
// facts. Each lives in a file of its own, its rules naming the reader's
// source they come from.
#pragma once

#include <string_view>

#include "icon/icon_check.h"
#include "icon/reader_verdicts.h"

namespace vardomel::icon::readers {

ReaderVerdict gdkPixbufVerdict(const IconCheck& check);
ReaderVerdict chromiumVerdict(const IconCheck& check);
ReaderVerdict imagemagickVerdict(const IconCheck& check);
ReaderVerdict icotoolVerdict(const IconCheck& check);
ReaderVerdict pillowVerdict(const IconCheck& check);

}  // namespace vardomel::icon::readers

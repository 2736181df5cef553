// The ways a run ends: the run report after the last page or a stop at the
// question, and the fatal error report on any failure no part handles.
#pragma once

#include "common/fatal_error.h"
#include "common/run_records.h"
#include "console/console_writer.h"
#include "index/catalogue_index.h"
#include "index/check_table.h"
#include "listing/listing_reader.h"
#include "page/page_writer.h"
#include "platform/io/byte_file.h"
#include "platform/process/terminal.h"

namespace vardomel {

constexpr int exitNormal = 0;
constexpr int exitFatalError = 1;
// CHECK=ALL: the run ended with its report, and some icon has an error, so
// that a build can be gated on it.
constexpr int exitIconErrors = 3;

// The status of a run that ended with its report.
int reportedExitStatus(const RunCounters& counters);

// Closes every file, deletes the temporary listing, writes the index when
// there is one, and prints the report. A failure on the way is thrown as a
// FatalError like any other.
void finishRun(ListingReader& listing, platform::ByteFile& icon, PageWriter& page, const RunCounters& counters,
               ConsoleWriter& console, platform::FileSystem& fs, CatalogueIndex* index = nullptr,
               CheckTable* table = nullptr);

// Writes the report, waits for a key when the console is a terminal at both
// ends, and gives the exit status.
int reportFatalError(const FatalError& error, ConsoleWriter& console, platform::Keyboard& keyboard,
                     bool outputIsTerminal);

}  // namespace vardomel

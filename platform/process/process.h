// How the process meets the way it was started and the ways it can end:
// closed standard descriptors, a file-size limit, and the signals that end
// a process, on which the terminal's own settings come back and the
// temporary listing goes.
#pragma once

#include <signal.h>

#include <string>

namespace vardomel::platform {

// Called first of all. A closed standard input, output or error is opened on
// /dev/null, so that no file of the run can take its number; and a write past
// a file-size limit fails (EFBIG, reported) instead of killing the process.
void prepareProcess();

// Every catchable signal that ends a process restores the terminal, removes
// the temporary file noted below, and then ends the process by that signal,
// so that the parent sees it.
void catchEndingSignals();

// The files that an ending signal removes: the temporary listing, from the
// moment it is created until it is deleted or left to a fatal error report;
// and the index being written, until it is renamed into place or removed.
// Each is set and cleared while the ending signals are held back, so that
// the file and the note of it come and go together.
enum class TemporaryFile { listing, index, table };
void noteTemporaryFile(const std::string& name, TemporaryFile which = TemporaryFile::listing);
void forgetTemporaryFile(TemporaryFile which = TemporaryFile::listing);

// Holds the ending signals back for the life of the object.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

  // The mask as it was: for a wait during which the signals may end the run.
  const sigset_t& openSignals() const { return previous_; }

 private:
  sigset_t previous_{};
};

}  // namespace vardomel::platform

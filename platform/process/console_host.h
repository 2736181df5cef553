// The host calls of the console output when it gathers (into a file or a
// pipe): its clock, its write and its wait for a writable output. Plain
// function pointers, so that the signal handler's drain may call them too;
// the real ones are the vDSO's clock, write(2), poll(2) and ppoll(2) on
// standard output. Tests put in a clock and a sink of their own.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace vardomel::platform {

struct ConsoleHost {
  std::int64_t (*now)();  // a monotonic clock, in nanoseconds
  // As write(2): the count taken, or -1 with errno set.
  ssize_t (*write)(const char* bytes, std::size_t count);
  // With `open`: waits, those signals deliverable, until the output takes
  // bytes; gives ppoll(2)'s result (> 0 also for an error the write will
  // name). Without: looks without waiting; > 0 only when the output takes
  // bytes now.
  int (*poll)(const sigset_t* open);
};

const ConsoleHost& realConsoleHost();

// A gathering output as startConsoleOutput would find it: a pipe (or
// another output that is no file) takes a piece a write once it polls
// writable; a file takes whole blocks without a poll.
enum class ConsoleKind { pipe, file };

// For tests: the console output starts afresh, nothing gathered, on `host`
// as an output of `kind`.
void startConsoleOutputOn(const ConsoleHost& host, ConsoleKind kind);

}  // namespace vardomel::platform

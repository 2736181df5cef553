// The console output's rules when it gathers, on a clock and a sink of the
// test's own: the quarter-second age, the full block, the signal handler's
// drain beside the main line's, a failing output, and pieces that join.
#include "platform/process/console_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/fatal_error.h"
#include "platform/process/console_host.h"

namespace vardomel::platform {
namespace {

constexpr std::size_t blockBytes = std::size_t{64} * 1024;
constexpr std::size_t pieceBytes = 4096;  // PIPE_BUF: a write into a pipe
constexpr std::int64_t millisecond = 1'000'000;

// The test's host: a clock that stands until moved, and a sink that records
// every write. Plain functions over one instance, as the host is.
struct FakeHost {
  std::int64_t now = 0;
  std::string taken;
  std::vector<std::size_t> writes;  // the count taken by each write
  std::size_t mostPerWrite = 0;     // 0: all it is offered
  int failWith = 0;                 // an errno: every write fails so
  bool takeNothing = false;         // every write takes 0 bytes
  int waits = 0;                    // polls that wait, with signals open
  int looks = 0;                    // polls that do not wait
  std::function<void()> onWait;     // e.g. a signal delivered in the wait
  int looksWritable = -1;           // polls without waiting that say writable; -1: all

  static FakeHost* current;
  static std::int64_t clock() { return current->now; }
  static ssize_t write(const char* bytes, std::size_t count) {
    FakeHost& h = *current;
    if (h.failWith != 0) {
      errno = h.failWith;
      return -1;
    }
    if (h.takeNothing) return 0;
    if (h.mostPerWrite != 0 && count > h.mostPerWrite) count = h.mostPerWrite;
    h.taken.append(bytes, count);
    h.writes.push_back(count);
    return static_cast<ssize_t>(count);
  }
  static int poll(const sigset_t* open) {
    FakeHost& h = *current;
    if (open != nullptr) {
      ++h.waits;
      if (h.onWait) h.onWait();
      return 1;
    }
    ++h.looks;
    if (h.looksWritable == 0) return 0;
    if (h.looksWritable > 0) --h.looksWritable;
    return 1;
  }

  // The console output on this host, started afresh; at the end the real
  // host is back, on standard output as it is.
  explicit FakeHost(ConsoleKind kind) {
    current = this;
    startConsoleOutputOn({clock, write, poll}, kind);
  }
  ~FakeHost() {
    startConsoleOutputOn(realConsoleHost(), ConsoleKind::pipe);
    startConsoleOutput();
    current = nullptr;
  }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;
};
FakeHost* FakeHost::current = nullptr;

// Bytes that show where each came from: a lost, doubled or moved byte
// changes the text.
std::string numbered(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('!' + i % 89);
  return text;
}

TEST(ConsoleOutput, GatheredBytesAreWrittenAtAQuarterOfASecond) {
  // Each step hands a piece at a time (milliseconds since the first) and
  // says what the sink holds after it. The age is looked at as each piece
  // comes, and it is the age of the oldest byte not yet written.
  struct Step {
    std::int64_t atMilliseconds;
    const char* piece;
    const char* taken;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"249 ms old: not yet", {{0, "a", ""}, {249, "b", ""}}},
      {"250 ms old: written", {{0, "a", ""}, {250, "b", "ab"}}},
      {"an empty piece looks at the age too", {{0, "a", ""}, {5000, "", "a"}}},
      {"the age is the oldest byte's", {{0, "a", ""}, {200, "b", ""}, {400, "c", "abc"}}},
      {"after a write the next piece starts a new age",
       {{0, "a", ""}, {250, "b", "ab"}, {260, "c", "ab"}, {509, "d", "ab"}, {510, "e", "abcde"}}},
      {"a new age after a long pause", {{0, "a", ""}, {300, "b", "ab"}, {10'000, "c", "ab"}, {10'249, "d", "ab"}}},
  };
  for (ConsoleKind kind : {ConsoleKind::pipe, ConsoleKind::file}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (kind == ConsoleKind::file ? ", into a file" : ", into a pipe"));
      FakeHost host(kind);
      for (const Step& step : c.steps) {
        host.now = step.atMilliseconds * millisecond;
        writeConsole(step.piece);
        EXPECT_EQ(host.taken, step.taken) << "at " << step.atMilliseconds << " ms";
      }
      // Whatever is left goes at the drain, at any age.
      std::string all;
      for (const Step& step : c.steps) all += step.piece;
      drainConsole();
      EXPECT_EQ(host.taken, all);
    }
  }
}

TEST(ConsoleOutput, AFullBlockIsWrittenAtOnce) {
  // A block that can take no more of a piece is written then, whatever its
  // age: into a file whole without a poll, into a pipe a piece a write.
  struct Case {
    ConsoleKind kind;
    std::vector<std::size_t> writes;
    int waits;
  };
  const Case cases[] = {
      {ConsoleKind::file, {blockBytes}, 0},
      {ConsoleKind::pipe, std::vector<std::size_t>(blockBytes / pieceBytes, pieceBytes), int(blockBytes / pieceBytes)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind == ConsoleKind::file ? "into a file" : "into a pipe");
    FakeHost host(c.kind);
    const std::string text = numbered(blockBytes + 1);
    writeConsole(std::string_view(text).substr(0, blockBytes - 1));
    EXPECT_TRUE(host.taken.empty());
    writeConsole(std::string_view(text).substr(blockBytes - 1));  // at the same moment
    EXPECT_EQ(host.writes, c.writes);
    EXPECT_EQ(host.waits, c.waits);
    EXPECT_TRUE(host.taken == text.substr(0, blockBytes));
    drainConsole();
    EXPECT_TRUE(host.taken == text);
  }
}

TEST(ConsoleOutput, ASignalsDrainAfterAPartialWriteGivesEveryByteOnce) {
  // A sink that takes at most 1,000 bytes a write. The ending signals are
  // open only while the main line waits for the output: there a signal's
  // handler drains, from where the main line stood, as far as the output
  // takes without waiting; then the run ends by the signal.
  struct Case {
    const char* what;
    int signalAtWait;           // the main line's wait in which the signal comes
    int looksWritable;          // of the handler's polls, those that say writable; -1: all
    std::size_t takenBefore;    // by the main line, before the signal
    std::size_t takenInTheEnd;  // after the handler
  };
  const Case cases[] = {
      {"the handler writes a little", 3, 2, 2000, 4000},
      {"the handler writes the rest", 2, -1, 1000, 9500},
      {"the output takes nothing in the handler", 5, 0, 4000, 4000},
      {"at the first wait", 1, 3, 0, 3000},
      {"at the last wait", 10, 1, 9000, 9500},
  };
  const std::string text = numbered(9500);
  struct EndedBySignal {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host(ConsoleKind::pipe);
    host.mostPerWrite = 1000;
    std::size_t takenBefore = 0;
    host.onWait = [&] {
      if (host.waits != c.signalAtWait) return;
      takenBefore = host.taken.size();
      host.looksWritable = c.looksWritable;
      errno = EINTR;
      drainConsoleOnSignal();
      EXPECT_EQ(errno, EINTR) << "the handler changed errno";
      throw EndedBySignal{};
    };
    writeConsole(text);
    EXPECT_THROW(drainConsole(), EndedBySignal);
    EXPECT_EQ(takenBefore, c.takenBefore);
    EXPECT_TRUE(host.taken == text.substr(0, c.takenInTheEnd))
        << host.taken.size() << " bytes taken, not the first " << c.takenInTheEnd << " once each";
    for (std::size_t count : host.writes) EXPECT_LE(count, 1000u);
  }
}

TEST(ConsoleOutput, ASignalsDrainWritesWhatIsGathered) {
  // Before any drain of the main line: the handler writes all that was
  // gathered, and nothing of it again afterwards.
  for (ConsoleKind kind : {ConsoleKind::pipe, ConsoleKind::file}) {
    SCOPED_TRACE(kind == ConsoleKind::file ? "into a file" : "into a pipe");
    FakeHost host(kind);
    host.mostPerWrite = 1000;
    const std::string text = numbered(5000);
    writeConsole(std::string_view(text).substr(0, 3000));
    writeConsole(std::string_view(text).substr(3000));
    drainConsoleOnSignal();
    EXPECT_TRUE(host.taken == text);
    // Into a pipe it looked before each write; into a file it never does.
    EXPECT_EQ(host.looks, kind == ConsoleKind::file ? 0 : 5);
    drainConsole();
    EXPECT_TRUE(host.taken == text);
    EXPECT_EQ(host.waits, 0);
  }
}

TEST(ConsoleOutput, AFailingOutputIsReportedOnce) {
  // The failure is the console's write error, thrown once: what could not
  // be written is not offered again, and the next drain is silent.
  struct Case {
    const char* what;
    int failWith;  // 0: the write takes nothing
    const char* text;
  };
  const Case cases[] = {
      {"no space", ENOSPC, "Disk full"},
      {"an I/O error", EIO, "Device I/O error"},
      {"a write that takes nothing", 0, "Disk full"},
  };
  for (ConsoleKind kind : {ConsoleKind::pipe, ConsoleKind::file}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (kind == ConsoleKind::file ? ", into a file" : ", into a pipe"));
      FakeHost host(kind);
      host.failWith = c.failWith;
      host.takeNothing = c.failWith == 0;
      writeConsole("line\r\n");
      int reports = 0;
      for (int drain = 0; drain < 3; ++drain) {
        try {
          drainConsole();
        } catch (const FatalError& error) {
          ++reports;
          EXPECT_EQ(error.segment, FailSegment::console);
          EXPECT_EQ(error.step, FailStep::write);
          EXPECT_EQ(error.text, c.text);
        }
      }
      EXPECT_EQ(reports, 1);
      drainConsoleOnSignal();  // nothing is left for the handler either
      EXPECT_TRUE(host.taken.empty());
    }
  }
}

TEST(ConsoleOutput, PiecesJoinAsTheWholeWould) {
  // A text handed in two pieces, split at every place, reaches the sink as
  // the whole does: within a block, and across a block's edge (after a
  // block all but `before` bytes full).
  struct Case {
    const char* what;
    std::size_t before;  // bytes gathered ahead of the text
    std::size_t size;
  };
  const Case cases[] = {
      {"within a block", 0, 40},
      {"across a block's edge", blockBytes - 7, 20},
      {"ending at a block's edge", blockBytes - 9, 9},
      {"past a whole block", 3, blockBytes + 5},
  };
  for (ConsoleKind kind : {ConsoleKind::pipe, ConsoleKind::file}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (kind == ConsoleKind::file ? ", into a file" : ", into a pipe"));
      const std::string ahead(c.before, '.');
      const std::string text = numbered(c.size);
      std::vector<std::size_t> splits;
      for (std::size_t at = 0; at <= c.size; at += c.size > 100 ? c.size / 16 : 1) splits.push_back(at);
      if (c.size > 100)
        for (std::size_t at : {blockBytes - c.before - 1, blockBytes - c.before, blockBytes - c.before + 1})
          splits.push_back(at);
      for (std::size_t at : splits) {
        SCOPED_TRACE("split at " + std::to_string(at));
        FakeHost host(kind);
        writeConsole(ahead);
        writeConsole(std::string_view(text).substr(0, at));
        writeConsole(std::string_view(text).substr(at));
        drainConsole();
        EXPECT_TRUE(host.taken == ahead + text) << host.taken.size() << " bytes";
      }
    }
  }
}

}  // namespace
}  // namespace vardomel::platform

// How the process was started and how it ends: closed standard descriptors,
// memory and file-size limits, paths longer than the host takes in one
// piece, and signals that end a run. Each run is a real child process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "page/page_format.h"
#include "tests/test_support.h"

namespace vardomel::testing {
namespace {

std::string head(const std::string& directory) {  // banner, directory line, listing message
  return bannerText() + crlf({"", "Vardomel - Using directory  " + directory, "", "Vardomel - Sorting Directory"});
}

void makeEmptyIcons(const std::string& dir, int count) {
  for (int i = 0; i < count; ++i) writeFile(dir + "/i" + std::to_string(i) + ".ico", {});
}

std::string inDirectory(const TempDir& d, const std::string& command) { return "cd '" + d.path() + "' && " + command; }

TEST(Process, ClosedStandardDescriptorsAreOpenedOnDevNull) {
  // More icons than the listing reader's first buffer holds: a listing that
  // took descriptor 0 would be eaten by the key test.
  TempDir d;
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  makeEmptyIcons(d / "icons", 2000);
  struct Case {
    std::string redirection;
    bool outputSeen;
  };
  for (const Case& c : {Case{"<&-", true}, Case{">&-", false}, Case{"2>&-", true}}) {
    SCOPED_TRACE(c.redirection);
    RunResult run = runScript(inDirectory(d, "\"$VARDOMEL\" PATH=icons/ " + c.redirection + "; echo \"status=$?\""));
    EXPECT_NE(run.output.find("status=0"), std::string::npos) << run.output.substr(0, 300);
    if (c.outputSeen) {
      EXPECT_NE(run.output.find("\r\n 2000  Icons processed.\r\n"), std::string::npos);
    }
    EXPECT_EQ(readFile(d / "VARDOM36.BMP").size(), std::size_t(page::fileBytes));
    EXPECT_FALSE(fileExists(d / "icon~1.$$$"));
  }
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(Process, OutOfMemoryIsReportedAtEveryLimit) {
  // Long names make the listing and the directory's index the big
  // allocations. From a limit too small to load the program up to one under
  // which the run completes, every run either completes or gives the report.
  TempDir d;
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  for (int i = 0; i < 2000; ++i) writeFile(d / ("icons/" + std::string(200, 'n') + std::to_string(i) + ".ico"), {});
  const std::string complete = "\r\n 2000  Icons processed.\r\n";
  int reports = 0;
  bool completed = false;
  for (int limit = 2048; limit <= 256 * 1024 && !completed; limit += 256) {
    SCOPED_TRACE("ulimit -v " + std::to_string(limit));
    RunResult run = runScript(inDirectory(d, "rm -f icon~* *.BMP; ulimit -c 0; (ulimit -v " + std::to_string(limit) +
                                                 "; exec \"$VARDOMEL\" PATH=icons/ 2>/dev/null); echo \"status=$?\""));
    const std::string& out = run.output;
    if (out == "status=127\n") continue;  // the host could not load the program at all
    std::size_t report = out.find("\r\nOut of memory in line");
    if (report != std::string::npos) {
      ++reports;
      std::string tail = out.substr(report);
      EXPECT_TRUE(tail == fatalReport("Out of memory", "0001:0080") + "status=1\n" ||
                  tail == fatalReport("Out of memory", "0000:0000") + "status=1\n")
          << tail;
      continue;
    }
    const std::string end = complete + "status=0\n";
    completed = out.size() > end.size() && out.compare(out.size() - end.size(), end.size(), end) == 0;
    EXPECT_TRUE(completed) << out.substr(out.size() > 300 ? out.size() - 300 : 0);
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(reports, 0);
}
#endif

TEST(Process, FileSizeLimitIsDiskFull) {
  // bash counts the limit in blocks of 1,024 bytes.
  TempDir d;
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  makeEmptyIcons(d / "icons", 2000);  // a listing of about 90,000 bytes
  struct Case {
    int limit;
    std::string address;
  };
  for (const Case& c : {Case{100, "0003:0030"}, Case{50, "0001:0030"}}) {
    SCOPED_TRACE(c.limit);
    RunResult run = runScript(inDirectory(d, "rm -f icon~* *.BMP; ulimit -f " + std::to_string(c.limit) +
                                                 "; \"$VARDOMEL\" PATH=icons/; echo \"status=$?\""));
    std::string pageLine = c.address == "0003:0030" ? crlf({"Vardomel - Building Bitmap VARDOM01.BMP"}) : "";
    EXPECT_EQ(run.output, head("ICONS/") + pageLine + fatalReport("Disk full", c.address) + "status=1\n");
    EXPECT_TRUE(fileExists(d / "icon~1.$$$"));
  }
}

TEST(Process, PathsLongerThanTheHostTakesInOnePiece) {
  // 18 directories of 250 characters: 4,518 bytes, past PATH_MAX. The icons
  // are found there, and nothing is made there.
  TempDir d;
  std::string component(250, 'd');
  std::string deep;
  for (int i = 0; i < 18; ++i) deep += component + "/";
  std::string make =
      "for i in $(seq 18); do mkdir " + component + " && cd " + component + "; done; : > bird.ico; : > ant.ico";
  ASSERT_EQ(runScript(inDirectory(d, make)).status, 0);
  std::string option(deep);
  for (char& c : option) c = c == 'd' ? 'D' : c;
  RunResult run =
      runScript(inDirectory(d, "\"$VARDOMEL\" PATH=" + deep + "; echo \"status=$?\"; (for i in $(seq 18); do cd " +
                                   component + "; done; ls); rm -rf " + component));
  // Pieces too long for the line start lines of their own.
  EXPECT_EQ(run.output, bannerText() +
                            crlf({"", "Vardomel - Using directory  ", option, "", "Vardomel - Sorting Directory",
                                  "Vardomel - Building Bitmap VARDOM01.BMP"}) +
                            option + "ANT.ICO\r\n" + option + "BIRD.ICO\r\n" + crlf({"", " 2  Icons processed."}) +
                            "status=0\nant.ico\nbird.ico\n");
  EXPECT_EQ(directoryNames(d.path()), (std::vector<std::string>{"VARDOM01.BMP"}));
}

TEST(Process, ASignalThatEndsTheRunDeletesTheListing) {
  // At the question, with standard input a pipe: the run dies by the signal,
  // the page begun stays, and the listing goes.
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGPIPE}) {
    SCOPED_TRACE(strsignal(signalNumber));
    TempDir d;
    writeFile(d / "a.ico", acceptedIcon());
    InteractiveRun run(d.path(), {}, "k");
    ASSERT_TRUE(run.waitFor("Exit Program ? (y/n) ? "));
    ASSERT_TRUE(fileExists(d / "icon~1.$$$"));
    if (signalNumber == SIGPIPE) {
      run.closeOutput();  // the next line has no reader
      run.type("n\n");
    } else {
      ::kill(run.pid(), signalNumber);
    }
    RunResult result = run.finish();
    EXPECT_EQ(result.signal, signalNumber);
    EXPECT_EQ(directoryNames(d.path()), (std::vector<std::string>{"VARDOM01.BMP", "a.ico"}));
    EXPECT_EQ(readFile(d / "VARDOM01.BMP").size(), std::size_t(page::fileBytes));
  }
}

TEST(Process, ANonBlockingOutputIsWaitedFor) {
  // A parent may leave its pipe non-blocking; when the pipe is full the
  // program waits for its reader instead of failing. The test reads only
  // once the pipe is full.
  TempDir d;
  makeEmptyIcons(d.path(), 3000);
  std::string longPath = "PATH=";
  for (int i = 0; i < 50; ++i) longPath += "./";  // lines of 100 bytes and more
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  ASSERT_EQ(::fcntl(out[1], F_SETFL, O_NONBLOCK), 0);
  int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t pid = startProgram(d.path(), {longPath}, in, out[1]);
  ::close(in);
  ::close(out[1]);
  // The pipe is full once the program waits in poll(2) for its reader
  // (or, failing, has ended).
  int status = 0;
  bool ended = false;
  for (int waiting = 0; waiting < 10000 && !ended; ++waiting) {
    if (::waitpid(pid, &status, WNOHANG) == pid)
      ended = true;
    else if (readText("/proc/" + std::to_string(pid) + "/wchan").find("poll") != std::string::npos)
      break;
    ::usleep(1000);
  }
  std::string output;
  char chunk[65536];
  for (ssize_t got; (got = ::read(out[0], chunk, sizeof chunk)) > 0;) output.append(chunk, std::size_t(got));
  ::close(out[0]);
  if (!ended) ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(output.find("\r\n 3000  Icons processed.\r\n"), std::string::npos) << output.substr(output.size() - 200);
}

// A child with standard output on a pipe the test holds, and standard
// input on /dev/null.
pid_t startWithOutputPipe(const std::string& directory, const std::vector<std::string>& arguments, int& readEnd) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return -1;
  int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t pid = startProgram(directory, arguments, in, out[1]);
  ::close(in);
  ::close(out[1]);
  readEnd = out[0];
  return pid;
}

// Waits up to `seconds` for the child to end; false if it has not.
bool endsWithin(pid_t pid, int seconds, int& status) {
  for (int waited = 0; waited < seconds * 100; ++waited) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
    ::usleep(10000);
  }
  return false;
}

TEST(Process, ASignalEndsTheRunWhileItsOutputIsStalled) {
  // The reader stops reading: the pipe fills and the run waits for it. A
  // signal still ends the run at once, and its listing goes.
  TempDir d;
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  makeEmptyIcons(d / "icons", 3000);
  std::string longPath = "PATH=";
  for (int i = 0; i < 50; ++i) longPath += "./";  // lines of 100 bytes and more
  longPath += "icons/";
  for (int signalNumber : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signalNumber));
    runScript(inDirectory(d, "rm -f icon~* *.BMP"));
    int readEnd = -1;
    pid_t pid = startWithOutputPipe(d.path(), {longPath}, readEnd);
    ASSERT_GT(pid, 0);
    // The pipe is full once it holds nearly its capacity (its last page may
    // be part-filled) and takes no more for a while: the run now waits.
    int capacity = ::fcntl(readEnd, F_GETPIPE_SZ);
    int held = 0;
    int steady = 0;
    for (int waited = 0; waited < 1000 && steady < 10; ++waited) {
      int before = held;
      ASSERT_EQ(::ioctl(readEnd, FIONREAD, &held), 0);
      steady = held >= capacity - PIPE_BUF && held == before ? steady + 1 : 0;
      ::usleep(20000);
    }
    ASSERT_EQ(steady, 10) << "the pipe never filled: " << held;
    ASSERT_EQ(::kill(pid, signalNumber), 0);
    int status = 0;
    bool ended = endsWithin(pid, 5, status);
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    ::close(readEnd);
    EXPECT_TRUE(ended) << "the run did not end while its output was stalled";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
    EXPECT_FALSE(fileExists(d / "icon~1.$$$"));
  }
}

TEST(Process, APipesReaderSeesTheRunProgress) {
  // Sixty icons of 16 MiB (sparse), each read whole with RENDER=ALL, make a run slow
  // whose lines stay far below one block: they still reach the reader while
  // the run goes on.
  TempDir d;
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  ASSERT_EQ(runScript(inDirectory(d, "for i in $(seq 60); do truncate -s 16M icons/i$i.ico; done")).status, 0);
  int readEnd = -1;
  pid_t pid = startWithOutputPipe(d.path(), {"PATH=icons/", "RENDER=ALL"}, readEnd);
  ASSERT_GT(pid, 0);
  std::string seen;
  char chunk[4096];
  while (seen.find("ICONS/I1.ICO\r\n") == std::string::npos) {
    ssize_t got = ::read(readEnd, chunk, sizeof chunk);
    if (got <= 0) break;
    seen.append(chunk, std::size_t(got));
  }
  // The first icon's line came before the run's end, not with it.
  EXPECT_EQ(seen.find("Icons processed."), std::string::npos) << seen;
  int status = 0;
  for (ssize_t got; (got = ::read(readEnd, chunk, sizeof chunk)) > 0;) seen.append(chunk, std::size_t(got));
  ::close(readEnd);
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(seen.find("\r\n 60  Icons processed.\r\n"), std::string::npos);
}

TEST(Process, AFailingStandardOutputIsSaidOnStandardError) {
  TempDir d;
  writeFile(d / "a.ico", acceptedIcon());
  for (const char* arguments : {"", "--help", "--version"}) {
    SCOPED_TRACE(arguments);
    RunResult run = runScript(inDirectory(
        d, "\"$VARDOMEL\" " + std::string(arguments) + " 2>&1 > /dev/full < /dev/null; echo \"status=$?\""));
    EXPECT_EQ(run.output, "vardomel: cannot write to standard output: Disk full\nstatus=1\n");
  }
}

TEST(Process, ASignalWritesWhatTheConsoleGathered) {
  // Into a file the console is written in blocks; a run ended by a signal
  // still leaves every line it printed, each whole. Ended once page 20 is
  // there: by then the first 19 pages' icons have had their lines.
  TempDir d;
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  makeEmptyIcons(d / "icons", 6000);
  RunResult run = runScript(inDirectory(d,
                                        "true\n\"$VARDOMEL\" PATH=icons/ > out & pid=$!; "
                                        "while [ ! -e VARDOM20.BMP ]; do sleep 0.005; done; kill -TERM $pid; "
                                        "wait $pid; echo \"status=$?\""));
  EXPECT_EQ(run.output, "status=143\n");
  std::string out = readText(d / "out");
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = out.find("\r\nICONS/I", at)) != std::string::npos; ++at) ++lines;
  EXPECT_GE(lines, std::size_t{19 * 56});
  ASSERT_GE(out.size(), std::size_t{2});
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
  EXPECT_FALSE(fileExists(d / "icon~1.$$$"));
}

}  // namespace
}  // namespace vardomel::testing

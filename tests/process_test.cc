// How the process was started and how it ends: closed standard descriptors,
// memory and file-size limits, paths longer than the host takes in one
// piece, and signals that end a run. Each run is a real child process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

TEST(Process, StandardInputWithoutLineEndsEndsTheRunInBoundedMemory) {
  // Every key test takes one byte and every answer at most 4,096: NUL bytes
  // are no y, so the run goes through every icon to its normal end. Read
  // whole into one answer, /dev/zero would outgrow the memory limit and a
  // file without a line end would be one answer, with a single question.
  TempDir d;
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  for (const char* name : {"a.ico", "b.ico", "c.ico"}) writeFile(d / (std::string("icons/") + name), {});
  writeText(d / "keys", "k" + std::string(8 << 20, 'n'));
  // The sanitizers' shadow memory takes no limit on the address space.
#if defined(__SANITIZE_ADDRESS__)
  const std::string limit;
#else
  const std::string limit = "ulimit -v 32768; ";
#endif
  const std::string question = "^C\r\nExit Program ? (y/n) ? \r\n";
  for (const char* input : {"/dev/zero", "keys"}) {
    SCOPED_TRACE(input);
    RunResult run = runScript(inDirectory(d, "rm -f icon~* *.BMP; (" + limit + "exec \"$VARDOMEL\" PATH=icons/ < " +
                                                 input + " 2>/dev/null); echo \"status=$?\""));
    EXPECT_EQ(run.output, head("ICONS/") + crlf({"Vardomel - Building Bitmap VARDOM01.BMP"}) + question +
                              "ICONS/A.ICO\r\n" + question + "ICONS/B.ICO\r\n" + question + "ICONS/C.ICO\r\n" +
                              crlf({"", " 3  Icons processed."}) + "status=0\n");
  }
}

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

// Whether the process ignores or catches `signalNumber`, as /proc shows
// its masks: 'i', 'c', or '-' for neither.
char dispositionOf(pid_t pid, int signalNumber) {
  std::string status = readText("/proc/" + std::to_string(pid) + "/status");
  auto has = [&](const std::string& field) {
    std::size_t at = status.find(field);
    return at != std::string::npos &&
           (std::stoull(status.substr(at + field.size()), nullptr, 16) >> (signalNumber - 1)) & 1;
  };
  return has("SigIgn:\t") ? 'i' : has("SigCgt:\t") ? 'c' : '-';
}

TEST(Process, AnEndingSignalTheParentIgnoresStaysIgnored) {
  // Started with the signal ignored, as nohup leaves SIGHUP and a shell
  // leaves SIGINT and SIGQUIT to a job in the background: the signal,
  // sent at the question, changes nothing, and the answer n lets the run
  // go on to its normal end. Not ignored, the same signal ends the run by
  // itself, and the listing goes.
  struct Case {
    int signalNumber;
    bool ignored;
  };
  const Case cases[] = {{SIGHUP, true}, {SIGHUP, false}, {SIGINT, true}, {SIGINT, false}, {SIGQUIT, true}};
  const std::string question = "^C\r\nExit Program ? (y/n) ? ";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signalNumber)) + (c.ignored ? ", ignored" : ", not ignored"));
    TempDir d;
    for (const char* name : {"a.ico", "b.ico"}) writeFile(d / name, acceptedIcon());
    // The child takes the ignoring over from the test; the test's own is
    // back at once.
    struct sigaction ignore {
    }, own{};
    ignore.sa_handler = c.ignored ? SIG_IGN : SIG_DFL;
    ASSERT_EQ(::sigaction(c.signalNumber, &ignore, &own), 0);
    InteractiveRun run(d.path(), {}, "k");
    ::sigaction(c.signalNumber, &own, nullptr);
    ASSERT_TRUE(run.waitFor(question));
    EXPECT_EQ(dispositionOf(run.pid(), c.signalNumber), c.ignored ? 'i' : 'c');
    ASSERT_EQ(::kill(run.pid(), c.signalNumber), 0);
    // An ignored signal is dropped as it is sent; one caught ends the run,
    // which then reads no answer.
    if (c.ignored) run.type("n\n");
    RunResult result = run.finish();
    if (c.ignored) {
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.output.substr(result.output.find(question)),
                question + "\r\nA.ICO\r\nB.ICO\r\n\r\n 2  Icons processed.\r\n");
    } else {
      EXPECT_EQ(result.signal, c.signalNumber);
      EXPECT_EQ(result.output.substr(result.output.find(question)), question);
    }
    EXPECT_EQ(directoryNames(d.path()), (std::vector<std::string>{"VARDOM01.BMP", "a.ico", "b.ico"}));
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

// A child with standard output on a pipe the test holds (of `pipeBytes`
// when given), and standard input on /dev/null.
pid_t startWithOutputPipe(const std::string& directory, const std::vector<std::string>& arguments, int& readEnd,
                          int pipeBytes = 0) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return -1;
  if (pipeBytes != 0 && ::fcntl(out[0], F_SETPIPE_SZ, pipeBytes) < 0) return -1;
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
  // signal still ends the run at once, and its listing goes. Also with a
  // pipe of one page, which a write of more than a piece would leave waiting
  // with the signals held.
  TempDir d;
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  makeEmptyIcons(d / "icons", 3000);
  std::string longPath = "PATH=";
  for (int i = 0; i < 50; ++i) longPath += "./";  // lines of 100 bytes and more
  longPath += "icons/";
  struct Case {
    int signalNumber;
    int pipeBytes;  // 0: as the host makes it
  };
  for (Case c : {Case{SIGTERM, 0}, Case{SIGINT, 0}, Case{SIGTERM, PIPE_BUF}}) {
    int signalNumber = c.signalNumber;
    SCOPED_TRACE(std::string(strsignal(signalNumber)) + ", pipe of " + std::to_string(c.pipeBytes));
    runScript(inDirectory(d, "rm -f icon~* *.BMP"));
    int readEnd = -1;
    pid_t pid = startWithOutputPipe(d.path(), {longPath}, readEnd, c.pipeBytes);
    ASSERT_GT(pid, 0);
    // The pipe is full once it holds nearly its capacity (its last page may
    // be part-filled) and takes no more for a while: the run now waits.
    int capacity = ::fcntl(readEnd, F_GETPIPE_SZ);
    int held = 0;
    int steady = 0;
    for (int waited = 0; waited < 1000 && steady < 10; ++waited) {
      int before = held;
      ASSERT_EQ(::ioctl(readEnd, FIONREAD, &held), 0);
      steady = held > 0 && held >= capacity - PIPE_BUF && held == before ? steady + 1 : 0;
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

// The bytes the process has read so far, as /proc counts them.
long long bytesRead(pid_t pid) {
  std::string io = readText("/proc/" + std::to_string(pid) + "/io");
  std::size_t at = io.find("rchar: ");
  return at == std::string::npos ? -1 : std::stoll(io.substr(at + 7));
}

TEST(Process, APipesReaderSeesTheRunProgress) {
  // Icons of 16 MiB (sparse), each read whole with RENDER=ALL, make a run
  // slow whose lines stay far below one block. The first icon's line is
  // printed before the first icon is read; once two more icons have been
  // read half a second after that, lines have been printed well past a
  // quarter of a second after it. The run is stopped there, so that a
  // reader slow to be scheduled sees what a prompt one would: the first
  // icon's line, and not the report.
  constexpr long long iconBytes = 16 << 20;
  TempDir d;
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  for (int i = 1; i <= 200; ++i) {
    std::string icon = d / ("icons/i" + std::to_string(i) + ".ico");
    writeFile(icon, {});
    ASSERT_EQ(::truncate(icon.c_str(), iconBytes), 0);
  }
  int readEnd = -1;
  pid_t pid = startWithOutputPipe(d.path(), {"PATH=icons/", "RENDER=ALL"}, readEnd);
  ASSERT_GT(pid, 0);
  auto readAtLeast = [&](long long bytes) {
    for (int waited = 0; waited < 60000; ++waited) {
      siginfo_t ended{};
      if (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid)
        return -1LL;  // ended (not reaped)
      long long got = bytesRead(pid);
      if (got < 0 || got >= bytes) return got;
      ::usleep(1000);
    }
    return -1LL;
  };
  long long first = readAtLeast(iconBytes);
  ::usleep(500000);
  long long later = readAtLeast(bytesRead(pid) + 2 * iconBytes);
  ::kill(pid, SIGSTOP);
  int status = 0;
  ::waitpid(pid, &status, WUNTRACED);
  EXPECT_TRUE(first > 0 && later > 0 && WIFSTOPPED(status)) << "the run ended too soon";
  std::string seen;
  ASSERT_EQ(::fcntl(readEnd, F_SETFL, O_NONBLOCK), 0);
  char chunk[4096];
  for (ssize_t got; (got = ::read(readEnd, chunk, sizeof chunk)) > 0;) seen.append(chunk, std::size_t(got));
  EXPECT_NE(seen.find("ICONS/I1.ICO\r\n"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("Icons processed."), std::string::npos) << seen;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  ::close(readEnd);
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

// The console of a whole run over `count` empty icons in icons/, reached
// through 50 "./": lines of 115 bytes and more.
const std::string deepIcons = [] {
  std::string path;
  for (int i = 0; i < 50; ++i) path += "./";
  return path + "ICONS/";
}();

std::string pageName(int number) {
  return "VARDOM" + std::string(number < 10 ? "0" : "") + std::to_string(number) + ".BMP";
}

std::string wholeConsole(int count) {
  std::vector<std::string> bases;
  for (int i = 0; i < count; ++i) bases.push_back("I" + std::to_string(i));
  std::sort(bases.begin(), bases.end());  // as the listing sorts them: a shorter base first
  std::string text = bannerText() + crlf({""}) + consoleLine({"Vardomel - Using directory  ", deepIcons}) +
                     crlf({"", "Vardomel - Sorting Directory"});
  for (int i = 0; i < count; ++i) {
    if (i % 56 == 0) text += crlf({"Vardomel - Building Bitmap " + pageName(i / 56 + 1)});
    text += deepIcons + bases[std::size_t(i)] + ".ICO\r\n";
  }
  return text + crlf({"", " " + std::to_string(count) + "  Icons processed."});
}

TEST(Process, EverySignalWritesWhatTheConsoleGathered) {
  // Into a file the console is written in blocks; a run ended by any signal
  // that ends it still leaves every line it printed, each whole and once.
  // Ended once page 20 is there: by then more than two blocks have been
  // gathered, and every line before that page's is printed.
  TempDir d;
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  makeEmptyIcons(d / "icons", 3000);
  const std::string whole = wholeConsole(3000);
  rlimit core{};
  ::getrlimit(RLIMIT_CORE, &core);
  const rlimit noCore{0, core.rlim_max};
  ::setrlimit(RLIMIT_CORE, &noCore);  // signals that dump core do so nowhere
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGXCPU,
                           SIGALRM, SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2, SIGTRAP, SIGSYS}) {
    SCOPED_TRACE(strsignal(signalNumber));
    runScript(inDirectory(d, "rm -f out icon~* *.BMP"));
    int out = ::open((d / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_t pid = startProgram(d.path(), {"PATH=" + deepIcons}, in, out);
    ::close(in);
    ::close(out);
    int status = 0;
    bool ended = false;
    for (int waited = 0; waited < 10000 && !ended && !fileExists(d / "VARDOM20.BMP"); ++waited) {
      ended = ::waitpid(pid, &status, WNOHANG) == pid;
      ::usleep(1000);
    }
    ASSERT_FALSE(ended) << "the run ended before page 20";
    ASSERT_EQ(::kill(pid, signalNumber), 0);
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
    int pages = 20;
    while (fileExists(d / pageName(pages + 1))) ++pages;
    // Everything printed before the last page was begun.
    std::size_t printed = whole.find("Vardomel - Building Bitmap " + pageName(pages));
    std::string console = readText(d / "out");
    EXPECT_GE(console.size(), printed);
    EXPECT_EQ(console, whole.substr(0, console.size())) << "not what the run printed";
    EXPECT_EQ(console.substr(console.size() - 2), "\r\n");
    EXPECT_FALSE(fileExists(d / "icon~1.$$$"));
  }
  ::setrlimit(RLIMIT_CORE, &core);
}

TEST(Process, FewDescriptorsServeThousandsOfIcons) {
  // Under a small limit on open descriptors, a run over thousands of icons
  // of every kind, through a path past PATH_MAX, still completes: each icon,
  // page, directory and path piece gives its descriptor back. The limit is
  // 12 above what the shell holds (what the test was handed counts too): the
  // run needs 7 at most (listing, lock, page, icon, two pieces of a path, a
  // directory being read), a sanitizer's check of memory 2 more.
  TempDir d;
  IconsOfEveryKind icons(d, 3000);
  const std::string processed = "\r\n " + std::to_string(icons.listed()) + "  Icons processed.\r\n";
  for (const char* options : {"", "RENDER=ALL", "REPAIR=YES", "RENDER=ALL REPAIR=YES"}) {
    SCOPED_TRACE(options);
    RunResult run =
        runScript(inDirectory(d, "rm -f VARDOM*; ulimit -n $(( $(ls /proc/$$/fd | wc -l) + 12 )); \"$VARDOMEL\" " +
                                     icons.pathOption() + " " + options + " < /dev/null; echo \"status=$?\""));
    std::string tail = run.output.substr(run.output.size() > 2000 ? run.output.size() - 2000 : 0);
    EXPECT_NE(run.output.find(processed), std::string::npos) << tail;
    EXPECT_EQ(run.output.substr(run.output.size() - 9), "status=0\n") << tail;
  }
}

TEST(Process, AConsoleOfManyBlocksIsWrittenWhole) {
  // More than five blocks of console, into a file (a block a write) and into
  // a pipe (a piece a write): every byte, in order, once.
  TempDir d;
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  makeEmptyIcons(d / "icons", 3000);
  const std::string whole = wholeConsole(3000);
  ASSERT_GT(whole.size(), std::size_t{5 * 65536});
  RunResult intoFile = runScript(inDirectory(d, "\"$VARDOMEL\" PATH=" + deepIcons + " > out < /dev/null; echo $?"));
  EXPECT_EQ(intoFile.output, "0\n");
  EXPECT_TRUE(readText(d / "out") == whole) << "into a file: " << readText(d / "out").size() << " bytes";
  RunResult intoPipe = runVardomel(d.path(), {"PATH=" + deepIcons});
  EXPECT_EQ(intoPipe.status, 0);
  EXPECT_TRUE(intoPipe.output == whole) << "into a pipe: " << intoPipe.output.size() << " bytes";
}

}  // namespace
}  // namespace vardomel::testing

// Runs through a pseudo-terminal: the key press, the stop question with its
// echo, the fatal error report's wait for a key, and the terminal's own
// settings after every way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "tests/test_support.h"

namespace vardomel::testing {
namespace {

bool sameSettings(const termios& a, const termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cc[VMIN] == b.c_cc[VMIN] &&
         a.c_cc[VTIME] == b.c_cc[VTIME];
}

// What a job-control shell does for one foreground job: the program runs in
// a process group of its own, which has the terminal. When it stops, the
// shell takes the terminal back, notes whether the program left it with its
// own settings, and puts it into its own line mode; a byte on `control` is
// `fg`. Its exit status is the program's.
[[noreturn]] void runAsShellJob(char* const argv[], int control) {
  ::signal(SIGTTOU, SIG_IGN);
  termios own{};
  ::tcgetattr(STDIN_FILENO, &own);
  int ready[2];
  if (::pipe(ready) != 0) ::_exit(125);
  pid_t job = ::fork();
  if (job == 0) {
    ::signal(SIGTTOU, SIG_DFL);
    ::setpgid(0, 0);
    ::close(ready[1]);
    char c;
    while (::read(ready[0], &c, 1) < 0 && errno == EINTR) {
    }
    ::execv(VARDOMEL_BINARY, argv);
    ::_exit(127);
  }
  ::setpgid(job, job);
  ::tcsetpgrp(STDIN_FILENO, job);
  ::close(ready[1]);  // the job may start: it has the terminal
  for (;;) {
    int status = 0;
    if (::waitpid(job, &status, WUNTRACED) < 0) ::_exit(125);
    if (WIFSTOPPED(status)) {
      ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
      termios left{};
      ::tcgetattr(STDIN_FILENO, &left);
      std::string note = sameSettings(left, own) ? "[stopped, own settings]\r\n" : "[stopped, settings changed]\r\n";
      ::tcsetattr(STDIN_FILENO, TCSANOW, &own);
      if (::write(STDOUT_FILENO, note.data(), note.size()) < 0) ::_exit(125);
      char c;
      if (::read(control, &c, 1) != 1) ::_exit(124);
      ::tcsetpgrp(STDIN_FILENO, job);
      ::kill(-job, SIGCONT);
      continue;
    }
    if (WIFSIGNALED(status)) {
      ::signal(WTERMSIG(status), SIG_DFL);
      ::raise(WTERMSIG(status));
    }
    ::_exit(WEXITSTATUS(status));
  }
}

class TerminalRun {
 public:
  // `typedAhead` is in the terminal's buffer before the program starts.
  // `asShellJob`: run under a job-control shell (runAsShellJob).
  TerminalRun(const std::string& directory, const std::vector<std::string>& arguments, const std::string& typedAhead,
              bool asShellJob = false) {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    int control[2];
    if (::pipe(control) != 0) throw std::runtime_error("pipe failed");
    ::tcgetattr(slave_, &original_);
    if (!typedAhead.empty()) type(typedAhead);
    pid_ = ::fork();
    if (pid_ == 0) {
      // Signals that dump core do so nowhere.
      rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      ::close(master_);
      if (::login_tty(slave_) != 0 || ::chdir(directory.c_str()) != 0) ::_exit(126);
      std::vector<char*> argv{const_cast<char*>(VARDOMEL_BINARY)};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::close(control[1]);
      if (asShellJob) runAsShellJob(argv.data(), control[0]);
      ::execv(VARDOMEL_BINARY, argv.data());
      ::_exit(127);
    }
    ::close(control[0]);
    fg_ = control[1];
  }
  ~TerminalRun() {
    ::close(fg_);
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
    ::close(slave_);
  }

  void type(const std::string& keys) {
    if (::write(master_, keys.data(), keys.size()) != ssize_t(keys.size())) throw std::runtime_error("write failed");
  }

  // Reads output until `text` has appeared, the program has ended, or ten seconds have passed.
  bool waitFor(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (output.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      if (!readSome(50) && exited_) break;
    }
    return output.find(text) != std::string::npos;
  }

  // The terminal's settings now, compared with those before the program.
  bool settingsRestored() {
    termios now{};
    ::tcgetattr(slave_, &now);
    return sameSettings(now, original_);
  }

  // The shell's `fg`, for a run as a shell job.
  void continueJob() {
    if (::write(fg_, "f", 1) != 1) throw std::runtime_error("write failed");
  }

  // Waits, reading output, until the terminal's settings satisfy `holds`:
  // the observable sign that the program has reached a certain wait.
  template <typename Holds>
  bool waitForSettings(Holds holds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    termios now{};
    while (std::chrono::steady_clock::now() < deadline) {
      ::tcgetattr(slave_, &now);
      if (holds(now)) return true;
      readSome(10);
    }
    return false;
  }

  // Reads output until `question` has appeared and the terminal is in the
  // answer's line mode, with echo: only then are typed keys the answer, and
  // echoed as they come. (The question is printed before that mode is set.)
  bool waitForQuestion(const std::string& question = "Exit Program ? (y/n) ? ") {
    return waitFor(question) &&
           waitForSettings([](const termios& now) { return (now.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO); });
  }

  int wait() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!exited_ && std::chrono::steady_clock::now() < deadline) readSome(50);
    while (readSome(0)) {
    }
    return status_;
  }

  bool exitedWithin(int milliseconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!exited_ && std::chrono::steady_clock::now() < deadline) readSome(20);
    return exited_;
  }

  // What the terminal holds now, without waiting for more.
  void takeWhatIsThere() {
    while (readSome(0)) {
    }
  }

  pid_t pid() const { return pid_; }
  std::string output;

 private:
  bool readSome(int timeoutMs) {
    if (!exited_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
    pollfd ready{master_, POLLIN, 0};
    if (::poll(&ready, 1, timeoutMs) <= 0) return false;
    char chunk[4096];
    ssize_t got = ::read(master_, chunk, sizeof chunk);
    if (got <= 0) return false;
    output.append(chunk, std::size_t(got));
    // The terminal turns the program's CR LF into CR CR LF; the echo of
    // Enter is CR LF.
    for (std::size_t at; (at = output.find("\r\r\n")) != std::string::npos;) output.erase(at, 1);
    return true;
  }

  int master_ = -1;
  int fg_ = -1;
  int slave_ = -1;  // kept open, so that the settings outlive the program
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  termios original_{};
};

TEST(Terminal, KeyPressAsksTheQuestionAndTheRunGoesOn) {
  TempDir dir;
  for (const char* name : {"a.ico", "b.ico"}) writeFile(dir / name, acceptedIcon());
  TerminalRun run(dir.path(), {}, "k\n");
  ASSERT_TRUE(run.waitForQuestion()) << run.output;
  run.type("n\n");
  int status = run.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The question comes before the first icon's line. The echo of Enter ends
  // the answer's line, and the program does not end it a second time.
  EXPECT_NE(run.output.find("\r\n^C\r\nExit Program ? (y/n) ? n\r\nA.ICO\r\nB.ICO\r\n\r\n 2  Icons processed.\r\n"),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(run.settingsRestored());
}

TEST(Terminal, AnswerYStopsTheRun) {
  TempDir dir;
  for (const char* name : {"a.ico", "b.ico"}) writeFile(dir / name, acceptedIcon());
  TerminalRun run(dir.path(), {}, "\x1b[A\n");  // an arrow key is one key press
  ASSERT_TRUE(run.waitForQuestion());
  run.type(" y \n");
  int status = run.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(run.output.find("\r\n 0  Icons processed.\r\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("A.ICO"), std::string::npos);
  EXPECT_FALSE(fileExists(dir / "icon~1.$$$"));
  EXPECT_TRUE(run.settingsRestored());
}

TEST(Terminal, AnswersOfTheExamples) {
  struct Case {
    std::string typed;
    bool stops;
  };
  const Case cases[] = {
      {"n\n", false}, {"\n", false}, {"yes\n", false},  {"YES\n", false},  {"Q\n", false},
      {"Y\n", true},  {"y\n", true}, {"  y  \n", true}, {"\"y\"\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TempDir dir;
    writeFile(dir / "a.ico", acceptedIcon());
    TerminalRun run(dir.path(), {}, "k\n");
    ASSERT_TRUE(run.waitForQuestion());
    run.type(c.typed);
    int status = run.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(run.output.find("A.ICO") != std::string::npos, !c.stops) << run.output;
    EXPECT_NE(run.output.find(c.stops ? " 0  Icons processed." : " 1  Icons processed."), std::string::npos);
    EXPECT_TRUE(run.settingsRestored());
  }
  // A comma outside quotes is refused, and the question comes again.
  TempDir dir;
  writeFile(dir / "a.ico", acceptedIcon());
  TerminalRun run(dir.path(), {}, "k\n");
  ASSERT_TRUE(run.waitForQuestion());
  run.type("y,n\n");
  ASSERT_TRUE(run.waitForQuestion("Redo from start\r\nExit Program ? (y/n) ? "));
  EXPECT_NE(run.output.find("? y,n\r\n\r\nRedo from start\r\nExit Program ? (y/n) ? "), std::string::npos)
      << run.output;
  run.type("n\n");
  run.wait();
  EXPECT_NE(run.output.find("A.ICO\r\n\r\n 1  Icons processed."), std::string::npos);
}

TEST(Terminal, AnOverLongAnswerIsItsFirst4096BytesAndTheRestIsReadOn) {
  // Ctrl-D hands over what is typed so far without a line end, so a line
  // longer than the terminal's own can be typed in two pieces. The first
  // 4,096 bytes are the answer; the rest of the line is read on: k is the
  // next key and y stops the run. That answer was echoed with the first, so
  // the program ends its line itself.
  TempDir dir;
  for (const char* name : {"a.ico", "b.ico"}) writeFile(dir / name, acceptedIcon());
  TerminalRun run(dir.path(), {}, "k\n");
  ASSERT_TRUE(run.waitForQuestion());
  run.type(std::string(3000, 'a') + "\x04" + std::string(1096, 'a') + "ky\n");
  int status = run.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(run.output.find("ky\r\n\r\nA.ICO\r\n^C\r\nExit Program ? (y/n) ? \r\n\r\n 1  Icons processed.\r\n"),
            std::string::npos)
      << run.output.substr(run.output.size() > 300 ? run.output.size() - 300 : 0);
  EXPECT_TRUE(run.settingsRestored());
}

TEST(Terminal, AStopAnswerFromATerminalAPipeOrAFile) {
  // The answer after the first key, ended by LF, by CR LF or by nothing: on
  // a terminal two Ctrl-D (the first hands the typed letter over, the
  // second is the input's end), elsewhere the input's end. y stops the run
  // before its first icon, n lets it go on. On a terminal Enter is CR, made
  // LF by the terminal, and the echo of the line end ends the line; CR LF
  // is two line ends, both echoed.
  enum Source { terminal, pipe, file };
  struct Case {
    Source source;
    std::string answer;
    bool stops;
    std::string echo;  // what the terminal shows of the answer
  };
  const Case cases[] = {
      {terminal, "y\n", true, "y\r\n"},
      {terminal, "y\r", true, "y\r\n"},
      {terminal, "y\r\n", true, "y\r\n\r\n"},
      {terminal, "y\x04\x04", true, "y\r\n"},
      {terminal, "n\r", false, "n\r\n"},
      {terminal, "n\x04\x04", false, "n\r\n"},
      {pipe, "y\n", true, ""},
      {pipe, "y\r\n", true, ""},
      {pipe, "y", true, ""},
      {pipe, "n\r\n", false, ""},
      {pipe, "n", false, ""},
      {file, "y\n", true, ""},
      {file, "y\r\n", true, ""},
      {file, "y", true, ""},
      {file, "n\r\n", false, ""},
      {file, "n", false, ""},
  };
  const std::string question = "^C\r\nExit Program ? (y/n) ? ";
  for (const Case& c : cases) {
    const char* sourceName[] = {"a terminal", "a pipe", "a file"};
    SCOPED_TRACE(std::string(sourceName[c.source]) + ", answer \"" + c.answer + "\"");
    TempDir dir;
    for (const char* name : {"a.ico", "b.ico"}) writeFile(dir / name, acceptedIcon());
    std::string output;
    int status = -1;
    if (c.source == terminal) {
      TerminalRun run(dir.path(), {}, "k\n");
      ASSERT_TRUE(run.waitForQuestion());
      run.type(c.answer);
      status = run.wait();
      output = run.output;
      EXPECT_TRUE(run.settingsRestored());
    } else if (c.source == pipe) {
      InteractiveRun run(dir.path(), {}, "k");
      ASSERT_TRUE(run.waitFor(question));
      run.type(c.answer);  // after the question, as a person answers
      RunResult result = run.finish();
      status = result.status == 0 ? 0 : 1;
      output = result.output;
    } else {
      writeText(dir / "keys", "k" + c.answer);
      RunResult result = runVardomel(dir.path(), {}, dir / "keys");
      status = result.status == 0 ? 0 : 1;
      output = result.output;
    }
    if (c.source == terminal) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
      EXPECT_EQ(status, 0);
    }
    // Into a pipe or a file the program ends the answer's line; a terminal's
    // echo did.
    std::string after = question + (c.source == terminal ? c.echo : "\r\n") + (c.stops ? "" : "A.ICO\r\nB.ICO\r\n") +
                        "\r\n " + (c.stops ? "0" : "2") + "  Icons processed.\r\n";
    std::size_t at = output.find(question);
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_EQ(output.substr(at), after);
    EXPECT_FALSE(fileExists(dir / "icon~1.$$$"));
  }
}

// The terminal at the fatal error report's wait for a key: no line editing,
// no echo, one byte at least.
bool atTheWaitForAKey(const termios& now) { return (now.c_lflag & (ICANON | ECHO)) == 0 && now.c_cc[VMIN] == 1; }

TEST(Terminal, FatalErrorWaitsForAKey) {
  TempDir dir;
  TerminalRun run(dir.path(), {"BITMAP=NODIR/X"}, "");
  ASSERT_TRUE(run.waitFor("Hit any key to return to system"));
  EXPECT_NE(run.output.find("\r\nPath not found in line No line number in module VARDOMEL at address 0003:0010\r\n\r\n"
                            "Hit any key to return to system"),
            std::string::npos);
  // Keys typed during the short pause are dropped; once the terminal is in
  // the wait's mode, one key ends the run.
  ASSERT_TRUE(run.waitForSettings(atTheWaitForAKey));
  EXPECT_FALSE(run.exitedWithin(200));
  run.type("q");
  EXPECT_TRUE(run.exitedWithin(10000));
  int status = run.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_TRUE(run.settingsRestored());
}

TEST(Terminal, EverySignalThatEndsTheRunRestoresTheSettings) {
  // Sent at the fatal error report's wait for a key, where the terminal is
  // in key mode; the program dies by the same signal. Ctrl-C keeps its usual
  // meaning there too. The listing stays, as after every fatal error.
  struct Way {
    int signalNumber;
    bool typedCtrlC;
  };
  std::vector<Way> ways{{SIGINT, true}};
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGXCPU,
                           SIGALRM, SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2, SIGTRAP, SIGSYS})
    ways.push_back({signalNumber, false});
  for (Way way : ways) {
    SCOPED_TRACE(std::string(strsignal(way.signalNumber)) + (way.typedCtrlC ? ", typed" : ""));
    TempDir dir;
    TerminalRun run(dir.path(), {"BITMAP=NODIR/X"}, "");
    ASSERT_TRUE(run.waitFor("Hit any key to return to system"));
    ASSERT_TRUE(run.waitForSettings(atTheWaitForAKey));
    if (way.typedCtrlC)
      run.type("\x03");
    else
      ::kill(run.pid(), way.signalNumber);
    int status = run.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == way.signalNumber) << status;
    EXPECT_TRUE(run.settingsRestored());
    EXPECT_TRUE(fileExists(dir / "icon~1.$$$"));
  }
}

TEST(Terminal, CtrlCAtTheQuestionDeletesTheListing) {
  // At the question the line is read with the terminal's own settings; the
  // page begun so far stays.
  TempDir dir;
  writeFile(dir / "a.ico", acceptedIcon());
  TerminalRun run(dir.path(), {}, "k\n");
  ASSERT_TRUE(run.waitFor("Exit Program ? (y/n) ? "));
  run.type("\x03");
  int status = run.wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  EXPECT_TRUE(run.settingsRestored());
  EXPECT_EQ(directoryNames(dir.path()), (std::vector<std::string>{"VARDOM01.BMP", "a.ico"}));
}

// The bytes the process has read so far, as /proc counts them.
long long bytesRead(pid_t pid) {
  std::string io = readText("/proc/" + std::to_string(pid) + "/io");
  std::size_t at = io.find("rchar: ");
  return at == std::string::npos ? -1 : std::stoll(io.substr(at + 7));
}

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(Terminal, EachLineIsSeenAsItIsPrinted) {
  // Icons of 16 MiB (sparse), each read whole with RENDER=ALL: an icon's
  // line is printed before the icon is read. Once the run has read into the
  // k-th icon it is stopped there, and the terminal already shows k icon
  // lines: none waits in a block, as it would into a pipe for up to a
  // quarter of a second (and for ever while the run is stopped).
  constexpr long long iconBytes = 16 << 20;
  constexpr int stops = 5;
  constexpr int icons = stops + 5;  // so that the run is still at work at the last stop
  TempDir dir;
  for (int i = 1; i <= icons; ++i) {
    std::string icon = dir / ("i" + std::to_string(i) + ".ico");
    writeFile(icon, {});
    ASSERT_EQ(::truncate(icon.c_str(), iconBytes), 0);
  }
  TerminalRun run(dir.path(), {"RENDER=ALL"}, "");
  for (int k = 1; k <= stops; ++k) {
    SCOPED_TRACE("in icon " + std::to_string(k));
    long long got = 0;
    for (int waited = 0; waited < 20000 && got >= 0 && got < k * iconBytes; ++waited) {
      got = bytesRead(run.pid());
      if (got < k * iconBytes) ::usleep(500);
    }
    ASSERT_GE(got, k * iconBytes) << "the run never read so far";
    ASSERT_EQ(::kill(run.pid(), SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(run.pid(), &status, WUNTRACED), run.pid());
    ASSERT_TRUE(WIFSTOPPED(status));
    // The terminal hands on what was written to it a moment later.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    do run.takeWhatIsThere();
    while (countOf(run.output, ".ICO\r\n") < std::size_t(k) && std::chrono::steady_clock::now() < deadline);
    EXPECT_GE(countOf(run.output, ".ICO\r\n"), std::size_t(k)) << run.output;
    ::kill(run.pid(), SIGCONT);
  }
  int status = run.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(run.output.find(" 10  Icons processed."), std::string::npos);
}

TEST(Terminal, StopAndContinueGoOnByThemselves) {
  // Long lines, so that the program is still at work when Ctrl-Z comes: it
  // blocks on the terminal once the test stops reading.
  TempDir dir;
  for (int i = 0; i < 2000; ++i) writeFile(dir / ("i" + std::to_string(i) + ".ico"), {});
  std::string longPath;
  for (int i = 0; i < 100; ++i) longPath += "./";
  TerminalRun run(dir.path(), {"PATH=" + longPath}, "", true);
  ASSERT_TRUE(run.waitFor("Building Bitmap VARDOM01.BMP"));
  run.type("\x1a");  // Ctrl-Z
  ASSERT_TRUE(run.waitFor("[stopped")) << run.output.substr(run.output.size() - 300);
  EXPECT_NE(run.output.find("[stopped, own settings]"), std::string::npos);
  // The shell has put the terminal into line mode meanwhile; after `fg` the
  // run goes on without a key (Enter here would count as a key press).
  run.continueJob();
  int status = run.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(run.output.find("\r\n 2000  Icons processed.\r\n"), std::string::npos)
      << run.output.substr(run.output.size() - 300);
  EXPECT_EQ(run.output.find("Exit Program"), std::string::npos);
  EXPECT_TRUE(run.settingsRestored());
}

}  // namespace
}  // namespace vardomel::testing

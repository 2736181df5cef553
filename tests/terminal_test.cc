// Runs through a pseudo-terminal: the key press, the stop question with its
// echo, the fatal error report's wait for a key, and the terminal's own
// settings after every way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <utmp.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "tests/test_support.h"

namespace vardomel::testing {
namespace {

class TerminalRun {
 public:
  // `typedAhead` is in the terminal's buffer before the program starts.
  TerminalRun(const std::string& directory, const std::vector<std::string>& arguments, const std::string& typedAhead) {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    ::tcgetattr(slave_, &original_);
    if (!typedAhead.empty()) type(typedAhead);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(master_);
      if (::login_tty(slave_) != 0 || ::chdir(directory.c_str()) != 0) ::_exit(126);
      std::vector<char*> argv{const_cast<char*>(VARDOMEL_BINARY)};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(VARDOMEL_BINARY, argv.data());
      ::_exit(127);
    }
  }
  ~TerminalRun() {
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
    return now.c_lflag == original_.c_lflag && now.c_iflag == original_.c_iflag && now.c_oflag == original_.c_oflag &&
           now.c_cc[VMIN] == original_.c_cc[VMIN] && now.c_cc[VTIME] == original_.c_cc[VTIME];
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
  ASSERT_TRUE(run.waitFor("Exit Program ? (y/n) ? ")) << run.output;
  run.type("n\n");
  int status = run.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The question comes before the first icon's line; the answer is echoed,
  // and the line is ended after it.
  std::size_t question = run.output.find("\r\n^C\r\nExit Program ? (y/n) ? n\r\n\r\n");
  ASSERT_NE(question, std::string::npos) << run.output;
  EXPECT_LT(question, run.output.find("A.ICO\r\nB.ICO\r\n\r\n 2  Icons processed.\r\n"));
  EXPECT_TRUE(run.settingsRestored());
}

TEST(Terminal, AnswerYStopsTheRun) {
  TempDir dir;
  for (const char* name : {"a.ico", "b.ico"}) writeFile(dir / name, acceptedIcon());
  TerminalRun run(dir.path(), {}, "\x1b[A\n");  // an arrow key is one key press
  ASSERT_TRUE(run.waitFor("Exit Program ? (y/n) ? "));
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
      {"n\n", false}, {"\n", false}, {"yes\n", false}, {"YES\n", false}, {"Q\n", false},
      {"Y\n", true},  {"y\n", true}, {"  y  \n", true}, {"\"y\"\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TempDir dir;
    writeFile(dir / "a.ico", acceptedIcon());
    TerminalRun run(dir.path(), {}, "k\n");
    ASSERT_TRUE(run.waitFor("Exit Program ? (y/n) ? "));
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
  ASSERT_TRUE(run.waitFor("Exit Program ? (y/n) ? "));
  run.type("y,n\n");
  ASSERT_TRUE(run.waitFor("Redo from start\r\nExit Program ? (y/n) ? "));
  EXPECT_NE(run.output.find("? y,n\r\n\r\n\r\nRedo from start\r\nExit Program ? (y/n) ? "), std::string::npos) << run.output;
  run.type("n\n");
  run.wait();
  EXPECT_NE(run.output.find("A.ICO\r\n\r\n 1  Icons processed."), std::string::npos);
}

TEST(Terminal, FatalErrorWaitsForAKey) {
  TempDir dir;
  TerminalRun run(dir.path(), {"BITMAP=NODIR/X"}, "");
  ASSERT_TRUE(run.waitFor("Hit any key to return to system"));
  // Keys typed during the short pause are dropped; wait it out.
  ::usleep(600 * 1000);
  EXPECT_NE(run.output.find("\r\nPath not found in line No line number in module VARDOMEL at address 0003:0010\r\n\r\n"
                            "Hit any key to return to system"),
            std::string::npos);
  // A key that came before the buffer was emptied is dropped: press again
  // until the program has taken one.
  for (int tries = 0; tries < 20 && !run.exitedWithin(500); ++tries) run.type("q");
  int status = run.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_TRUE(run.settingsRestored());
}

TEST(Terminal, SignalsRestoreTheSettings) {
  // At the fatal report's wait the terminal is in key mode: no line editing,
  // no echo. Ctrl-C keeps its usual meaning there too.
  struct Way {
    int signalNumber;
    bool typedCtrlC;
  };
  for (Way way : {Way{SIGTERM, false}, Way{SIGHUP, false}, Way{SIGINT, true}}) {
    SCOPED_TRACE(way.signalNumber);
    TempDir dir;
    TerminalRun run(dir.path(), {"BITMAP=NODIR/X"}, "");
    ASSERT_TRUE(run.waitFor("Hit any key to return to system"));
    ::usleep(400 * 1000);  // past the pause, into the wait for a key
    EXPECT_FALSE(run.settingsRestored());
    if (way.typedCtrlC)
      run.type("\x03");
    else
      ::kill(run.pid(), way.signalNumber);
    int status = run.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == way.signalNumber);
    EXPECT_TRUE(run.settingsRestored());
  }
  // And at the question, where the line is read with the terminal's own
  // settings: Ctrl-C ends the run and leaves the listing.
  TempDir dir;
  writeFile(dir / "a.ico", acceptedIcon());
  TerminalRun run(dir.path(), {}, "k\n");
  ASSERT_TRUE(run.waitFor("Exit Program ? (y/n) ? "));
  run.type("\x03");
  int status = run.wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  EXPECT_TRUE(run.settingsRestored());
  EXPECT_TRUE(fileExists(dir / "icon~1.$$$"));
}

}  // namespace
}  // namespace vardomel::testing

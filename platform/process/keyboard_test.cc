// The keyboard on a file or a pipe: key tests and answer lines taken from
// typed-ahead bytes, and the bound of one answer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/process/terminal.h"
#include "tests/test_support.h"

namespace vardomel::platform {
namespace {

using testing::TempDir;

constexpr std::size_t answerBytes = 4096;  // the longest answer taken as one line

// The answers a run would take from `keyboard`: at every key press, one line.
std::vector<std::string> answers(Keyboard& keyboard) {
  std::vector<std::string> taken;
  while (keyboard.keyPressed()) taken.push_back(keyboard.readLine());
  return taken;
}

struct Case {
  const char* what;
  std::string input;
  std::vector<std::string> answers;
};

std::vector<Case> cases() {
  const std::string a(answerBytes, 'a');
  const std::string zeros(answerBytes, '\0');
  return {
      {"LF", "kn\n", {"n"}},
      {"CR LF, blanks kept", "k y \r\nxyes\n", {" y ", "yes"}},
      {"no line end at the end", "kabc", {"abc"}},
      {"a CR at the end", "kabc\r", {"abc"}},
      {"empty lines", "k\n\n", {"", ""}},
      {"the bound with LF", "k" + a + "\nxb\n", {a, "b"}},
      {"the bound with CR LF", "k" + a + "\r\nxb\n", {a, "b"}},
      {"the bound at the end", "k" + a, {a}},
      {"the bound and a CR at the end", "k" + a + "\r", {a}},
      // Past the bound the rest stays: its first byte is the next key.
      {"one past the bound with LF", "k" + a + "b\n", {a, ""}},
      {"one past the bound with CR LF", "k" + a + "b\r\nxc\n", {a, "", "c"}},
      {"the bound and a CR without LF", "k" + a + "\rx\n", {a, "x"}},
      {"the bound and a key that stops", "k" + a + "ky\n", {a, "y"}},
      {"no line end at all", "k" + a + a + a + "aaaaaaaaaa", {a, a, a, "aaaaaaa"}},
      {"NUL bytes", std::string(1, '\0') + zeros + std::string(1, '\0'), {zeros, ""}},
  };
}

TEST(Keyboard, AnswersFromAFile) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    testing::writeText(dir / "keys", c.input);
    int input = ::open((dir / "keys").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(input, 0);
    Keyboard keyboard(input);
    keyboard.start();
    EXPECT_EQ(answers(keyboard), c.answers);
    ::close(input);
  }
}

// A pipe that holds `bytes` written whole: a key test never waits, so the
// bytes are there before the first. False if the pipe cannot hold them.
bool filledPipe(int ends[2], const std::string& bytes, int flags = 0) {
  if (::pipe2(ends, O_CLOEXEC | flags) != 0) return false;
  constexpr int room = 1 << 16;
  if (::fcntl(ends[1], F_SETPIPE_SZ, room) < static_cast<int>(bytes.size())) return false;
  return ::write(ends[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

TEST(Keyboard, AnswersFromAPipe) {
  // The pipe gives at most a read's worth at a time, as a file does not.
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    int ends[2];
    ASSERT_TRUE(filledPipe(ends, c.input));
    ::close(ends[1]);
    Keyboard keyboard(ends[0]);
    keyboard.start();
    EXPECT_EQ(answers(keyboard), c.answers);
    ::close(ends[0]);
  }
}

TEST(Keyboard, AnAnswerWithoutLineEndReadsOnlyABoundedPiece) {
  // A pipe that stays open and holds no line end: the answer is the bound's
  // bytes at once, and most of the pipe is still unread. Not waiting, the
  // reads stop at the pipe's emptiness, not at the answer.
  int ends[2];
  const std::string input(60000, 'z');
  ASSERT_TRUE(filledPipe(ends, input, O_NONBLOCK));
  Keyboard keyboard(ends[0]);
  keyboard.start();
  ASSERT_TRUE(keyboard.keyPressed());
  EXPECT_EQ(keyboard.readLine(), std::string(answerBytes, 'z'));
  int unread = 0;
  ASSERT_EQ(::ioctl(ends[0], FIONREAD, &unread), 0);
  EXPECT_GE(unread, static_cast<int>(input.size() - 4 * answerBytes));
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace vardomel::platform

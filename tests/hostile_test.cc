// Directories and command lines the program did not make: odd names, odd
// files, pipes and devices, huge and strange command lines. Nothing may
// crash, hang, write outside the catalogue, change an icon, or make the
// listing yield a line the directory did not hold.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "page/page_format.h"
#include "platform/names/short_name.h"
#include "tests/test_support.h"

namespace vardomel::testing {
namespace {

// Runs the program under `timeout`, so that a hang fails the test instead of
// stopping it; with strace where it is installed, to see every file opened.
struct WatchedRun {
  RunResult run;
  std::string opened;  // strace's lines for open calls, when traced
};

WatchedRun watchedRun(const TempDir& work, const std::string& arguments, bool trace) {
  // LeakSanitizer cannot work under strace; the plain runs keep it.
  std::string tracer =
      trace ? "env ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=open,openat -o '" + work.path() + "/trace' " : "";
  RunResult run = runScript("cd '" + work.path() + "/cwd' && timeout 60 " + tracer + "\"$VARDOMEL\" " + arguments +
                            " < /dev/null; echo \"status=$?\"");
  WatchedRun watched{run, trace ? readText(work / "trace") : ""};
  return watched;
}

bool haveStrace() { return runScript("command -v strace").status == 0; }

TEST(Hostile, OddNamesAndOddFiles) {
  TempDir work;
  ASSERT_EQ(::mkdir((work / "cwd").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((work / "icons").c_str(), 0755), 0);
  const std::string icons = work / "icons";
  const std::vector<std::string> odd = {
      "with blank.ico",   "comma,name.ico",
      "quote\"name.ico",  "ctrl\x01\x02.ico",
      "new\nline.ico",    "cr\r\nEVIL     ICO 1\r\n.ico",
      "high\xe9\xff.ico", std::string(196, 'L') + ".ico",
      "UPPER.ICO",        "tab\there.ICO",
      "-dash.ico",        "x.y.z.ico",
  };
  std::map<std::string, Bytes> files;
  for (const std::string& name : odd) files[name] = acceptedIcon(true, 0x42);
  files["empty.ico"] = {};
  files["one.ico"] = Bytes(1, 0xD8);
  Bytes fifteen(15, 0);
  fifteen[14] = 0xD8;
  files["fifteen.ico"] = fifteen;
  Bytes longer = acceptedIcon(true);
  longer.push_back(7);
  files["767.ico"] = longer;
  Bytes big(10 * 1024 * 1024, 0x5A);
  const Bytes head = acceptedIcon(true);
  std::copy(head.begin(), head.end(), big.begin());
  files["big.ico"] = big;
  for (const auto& [name, bytes] : files) writeFile(icons + "/" + name, bytes);
  writeFile(icons + "/.hidden.ico", acceptedIcon(true));
  writeFile(icons + "/not-an-icon.txt", acceptedIcon(true));
  ASSERT_EQ(::mkfifo((icons + "/pipe.ico").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir((icons + "/folder.ico").c_str(), 0755), 0);
  bool devices = ::geteuid() == 0 && ::mknod((icons + "/device.ico").c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;

  WatchedRun watched = watchedRun(work, "PATH=../icons/ REPAIR=YES", false);
  const std::string& out = watched.run.output;
  ASSERT_NE(out.find("status=0"), std::string::npos) << out;

  // One line per regular icon file: its 8.3 short name, nothing else.
  std::vector<std::string> allNames = directoryNames(icons);
  std::vector<std::string> shortNames = platform::assignShortNames(allNames);
  std::set<std::string> expected;
  for (std::size_t i = 0; i < allNames.size(); ++i)
    if (files.count(allNames[i])) expected.insert("../ICONS/" + shortNames[i]);
  std::set<std::string> listed;
  for (std::size_t at = out.find("Building Bitmap"); (at = out.find("../ICONS/", at)) != std::string::npos;) {
    std::size_t end = out.find_first_of(" \r", at);
    listed.insert(out.substr(at, end - at));
    at = end;
  }
  EXPECT_EQ(listed, expected);
  EXPECT_NE(out.find(" " + std::to_string(files.size()) + "  Icons processed."), std::string::npos) << out;
  // Only the accepted-form copies with odd names were repairable; big.ico and 767.ico are not.
  EXPECT_NE(out.find(" " + std::to_string(odd.size()) + "  Icons Repaired."), std::string::npos) << out;

  for (const auto& [name, bytes] : files) {
    Bytes now = readFile(icons + "/" + name);
    Bytes want = bytes;
    if (name != "big.ico" && name != "767.ico" && want.size() == 766) want[14] = 0xE8;  // the repair
    EXPECT_EQ(now, want) << name;
  }
  EXPECT_EQ(readFile(icons + "/.hidden.ico"), acceptedIcon(true));
  EXPECT_EQ(directoryNames(work / "cwd"), (std::vector<std::string>{"VARDOM01.BMP"}));
  (void)devices;
}

TEST(Hostile, StrangeCommandLines) {
  TempDir work;
  ASSERT_EQ(::mkdir((work / "cwd").c_str(), 0755), 0);
  writeFile(work / "cwd/a.ico", acceptedIcon());
  const std::string huge(100000, 'A');
  const std::vector<std::string> lines = {
      "'PATH=" + huge + "'",
      "'" + huge + "'",
      "$'PATH=x\\ty,z\"q\\xff\\xfe/' $'COLOR=\\tBLACK' 'BITMAP=\"x,'",
      "$'\\xc3\\x28 \\xa0\\xa1 SORT=NO\\x00'",
      "'PATH=../../../../../../../../etc/' 'BITMAP=' 'COLOR=' 'DIR='",
      "'REPAIR=YESREPAIR=YES' 'PATH=;touch pwned;' '$(touch pwned)' '`touch pwned`'",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line.substr(0, 80));
    WatchedRun watched = watchedRun(work, line, false);
    EXPECT_NE(watched.run.output.find("status=0"), std::string::npos) << watched.run.output.substr(0, 2000);
    EXPECT_NE(watched.run.output.find("Icons processed."), std::string::npos);
    EXPECT_FALSE(fileExists(work / "cwd/pwned"));
    EXPECT_EQ(readFile(work / "cwd/a.ico"), acceptedIcon());
    EXPECT_FALSE(fileExists(work / "cwd/icon~1.$$$"));
  }
}

TEST(Hostile, NoFileDataOnAPathFormedFromAStem) {
  // PATH=icons lacks its slash: the listed icons/ICONSX.ICO names no file,
  // but something by that name, in other letters, is there: a pipe, a link
  // to one, a device (through a link, which needs no root), a socket. It is
  // read as an empty icon and never opened.
  struct Case {
    std::string what;
    std::string make;  // shell commands in the current directory
  };
  const Case cases[] = {
      {"pipe", "mkfifo iconsiconsx.ico"},
      {"link to a pipe", "mkfifo fifo && ln -s fifo iconsiconsx.ico"},
      {"link to a device", "ln -s /dev/zero iconsiconsx.ico"},
      {"socket", "python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind(\"iconsiconsx.ico\")'"},
  };
  bool trace = haveStrace();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir work;
    ASSERT_EQ(::mkdir((work / "cwd").c_str(), 0755), 0);
    writeFile(work / "cwd/iconsx.ico", acceptedIcon(true));
    RunResult made = runScript("cd '" + work.path() + "/cwd' && " + c.make);
    if (made.status != 0 && c.what == "socket") continue;  // no python3 here
    ASSERT_EQ(made.status, 0) << made.output;
    WatchedRun watched = watchedRun(work, "PATH=icons REPAIR=YES", trace);
    EXPECT_NE(watched.run.output.find("\r\nICONSICONSX.ICO\r\n\r\n 1  Icons processed.\r\n"), std::string::npos)
        << watched.run.output;
    EXPECT_NE(watched.run.output.find("status=0"), std::string::npos);
    if (trace) {
      EXPECT_EQ(watched.opened.find("iconsiconsx.ico"), std::string::npos) << watched.opened;
    }
    EXPECT_EQ(readFile(work / "cwd/iconsx.ico"), acceptedIcon(true));
  }
}

TEST(Hostile, PageNamesThatAreLinksAreNeverWrittenThrough) {
  // A link planted in the folder where the program runs, in any letter case,
  // to a file, to nothing, or to a directory: the run ends at the page's
  // open, and neither the link nor what it leads to changes.
  struct Case {
    std::string link;
    std::string target;
  };
  const Case cases[] = {
      {"vardom01.bmp", "../outside/bashrc"},
      {"VARDOM01.BMP", "../outside/missing"},
      {"Vardom01.Bmp", "../outside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link + " -> " + c.target);
    TempDir work;
    ASSERT_EQ(::mkdir((work / "cwd").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((work / "outside").c_str(), 0755), 0);
    writeText(work / "outside/bashrc", "keep me\n");
    writeFile(work / "cwd/a.ico", acceptedIcon());
    ASSERT_EQ(::symlink(c.target.c_str(), (work / ("cwd/" + c.link)).c_str()), 0);
    RunResult run = runVardomel(work / "cwd", {});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, bannerText() + crlf({"", "Vardomel - Sorting Directory"}) +
                              fatalReport("Path/File access error", "0003:0010"));
    char target[256] = {};
    EXPECT_GT(::readlink((work / ("cwd/" + c.link)).c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), c.target);
    EXPECT_EQ(directoryNames(work / "outside"), (std::vector<std::string>{"bashrc"}));
    EXPECT_EQ(readText(work / "outside/bashrc"), "keep me\n");
  }
  // Directories on the way may be links.
  TempDir work;
  ASSERT_EQ(::mkdir((work / "pages").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("pages", (work / "l").c_str()), 0);
  RunResult run = runVardomel(work.path(), {"BITMAP=L/P"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(work / "pages/P01.BMP").size(), std::size_t(page::fileBytes));
}

TEST(Hostile, PagesAreNeverFoundByAShortName) {
  // Ten pictures whose names share a start: the tenth in byte order has the
  // short name PHOTO~10.BMP, the name of page 10 of BITMAP=PHOTO~.
  TempDir work;
  ASSERT_EQ(::mkdir((work / "cwd").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((work / "icons").c_str(), 0755), 0);
  std::vector<std::string> photos;
  for (int i = 1; i <= 10; ++i) photos.push_back("photo-holiday-" + std::to_string(i) + ".bmp");
  for (const std::string& photo : photos) writeText(work / ("cwd/" + photo), "a picture: " + photo);
  std::vector<std::string> shortNames = platform::assignShortNames(directoryNames(work / "cwd"));
  ASSERT_NE(std::find(shortNames.begin(), shortNames.end(), "PHOTO~10.BMP"), shortNames.end());
  for (int i = 0; i < 9 * 56; ++i) writeFile(work / ("icons/i" + std::to_string(i) + ".ico"), {});  // ten pages

  RunResult run = runVardomel(work / "cwd", {"PATH=../icons/", "BITMAP=PHOTO~"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("Vardomel - Building Bitmap PHOTO~10.BMP\r\n\r\n 504  Icons processed.\r\n"),
            std::string::npos);
  for (const std::string& photo : photos) EXPECT_EQ(readText(work / ("cwd/" + photo)), "a picture: " + photo);
  EXPECT_EQ(readFile(work / "cwd/PHOTO~10.BMP").size(), std::size_t(page::fileBytes));
}

TEST(Hostile, PagesAreOnlyEverRegularFiles) {
  // Something that is not a file under a page's name: the run ends at the
  // page's open, before any byte is written, and the thing stays as it was.
  // Device nodes need root; the block device is a loop device over a file
  // whose bytes are checked.
  struct Case {
    std::string what;
    std::string make;   // shell commands in the current directory
    std::string check;  // what must still hold afterwards
    bool needsRoot;
  };
  const Case cases[] = {
      {"directory", "mkdir Vardom01.bmp", "test -d Vardom01.bmp", false},
      {"pipe", "mkfifo vardom01.bmp", "test -p vardom01.bmp", false},
      {"socket", "python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind(\"vardom01.bmp\")'",
       "test -S vardom01.bmp", false},
      {"character device", "mknod vardom01.bmp c 1 3", "test -c vardom01.bmp", true},
      {"block device",
       "truncate -s 1M ../disk && loop=$(losetup -f --show ../disk) && echo \"$loop\" > ../loop && "
       "mknod vardom01.bmp b $(stat -c '0x%t 0x%T' \"$loop\")",
       "test -b vardom01.bmp && cmp -s ../disk <(head -c 1M /dev/zero)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && ::geteuid() != 0) continue;
    TempDir work;
    ASSERT_EQ(::mkdir((work / "cwd").c_str(), 0755), 0);
    writeFile(work / "cwd/a.ico", acceptedIcon());
    RunResult made = runScript("cd '" + work.path() + "/cwd' && " + c.make);
    if (made.status != 0 && (c.what == "socket" || c.what == "block device")) continue;  // no python3, no loop devices
    ASSERT_EQ(made.status, 0) << made.output;
    RunResult run = runVardomel(work / "cwd", {});
    if (c.what == "block device") runScript("losetup -d \"$(cat '" + work.path() + "/loop')\"");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, bannerText() + crlf({"", "Vardomel - Sorting Directory"}) +
                              fatalReport("Path/File access error", "0003:0010"));
    EXPECT_EQ(runScript("cd '" + work.path() + "/cwd' && bash -c '" + c.check + "'").status, 0);
  }
}

TEST(Hostile, ControlBytesFromOutsideNeverReachTheTerminal) {
  // A folder whose name would set the terminal's title, clear its screen and
  // move to the line's start, named by PATH= and DIR=, and a page base with
  // an escape and a bell: every control byte shows as `_`, byte for byte.
  TempDir work;
  const std::string folder = "pk\x1b]0;owned\x07\x1b[2J\r\x1fx\x7f";
  const std::string shown = "PK_]0;OWNED__[2J__X_/";
  ASSERT_EQ(::mkdir((work / folder).c_str(), 0755), 0);
  writeFile(work / (folder + "/a.ico"), acceptedIcon());
  for (const std::string keyword : {"PATH=", "DIR="}) {
    SCOPED_TRACE(keyword);
    RunResult run = runVardomel(work.path(), {keyword + folder + "/"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(
        run.output,
        bannerText() + crlf({"", "Vardomel - Using directory  " + shown, "", "Vardomel - Sorting Directory",
                             "Vardomel - Building Bitmap VARDOM01.BMP", shown + "A.ICO", "", " 1  Icons processed."}));
  }
  RunResult run = runVardomel(work.path(), {"BITMAP=\x1b[2J\x07"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, bannerText() + crlf({"", "Vardomel - Sorting Directory",
                                             "Vardomel - Building Bitmap _[2J_01.BMP", "", " 0  Icons processed."}));
  EXPECT_TRUE(fileExists(work / "\x1b[2J\x07"
                                "01.BMP"));
}

TEST(Hostile, OneRunAtATimeWritesPagesIntoADirectory) {
  // The first run waits at its question with its page begun; a second run
  // over other icons into the same directory ends at its page's open and
  // touches no page. Once the first has ended, the second may run.
  TempDir work;
  ASSERT_EQ(::mkdir((work / "mine").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((work / "theirs").c_str(), 0755), 0);
  writeFile(work / "mine/a.ico", acceptedIcon(false, 0x77));
  writeFile(work / "theirs/b.ico", acceptedIcon(false, 0x66));
  InteractiveRun first(work.path(), {"PATH=mine/"}, "k");
  ASSERT_TRUE(first.waitFor("Exit Program ? (y/n) ? "));
  Bytes begun = readFile(work / "VARDOM01.BMP");
  RunResult second = runVardomel(work.path(), {"PATH=theirs/"});
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.output, bannerText() +
                               crlf({"", "Vardomel - Using directory  THEIRS/", "", "Vardomel - Sorting Directory"}) +
                               fatalReport("Permission denied", "0003:0010"));
  EXPECT_EQ(readFile(work / "VARDOM01.BMP"), begun);
  first.type("n\n");
  RunResult firstEnd = first.finish();
  EXPECT_EQ(firstEnd.status, 0);
  Bytes page = readFile(work / "VARDOM01.BMP");
  EXPECT_EQ(page[page::position(458, 13) - 1], 0x77);
  RunResult after = runVardomel(work.path(), {"PATH=theirs/"});
  EXPECT_EQ(after.status, 0);
  EXPECT_EQ(readFile(work / "VARDOM01.BMP")[page::position(458, 13) - 1], 0x66);
}

}  // namespace
}  // namespace vardomel::testing

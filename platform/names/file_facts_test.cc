#include "platform/names/file_facts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/io/file_access.h"
#include "platform/names/file_open.h"
#include "platform/names/file_system.h"
#include "tests/test_support.h"

namespace vardomel::platform {
namespace {

namespace t = vardomel::testing;

TEST(FileFacts, RelativeWayBetweenCanonicalPaths) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"/a/b", "/a/b", ""},
      {"/a/b", "/a/b/icons", "icons/"},
      {"/a/b/pages", "/a/b/icons", "../icons/"},
      {"/a/b/c/d", "/a", "../../../"},
      {"/", "/usr/share", "usr/share/"},
      {"/a/bc", "/a/b", "../b/"},  // a common start of a name is no common directory
      {"/x", "/", "../"},
  };
  for (const auto& [from, to, way] : cases) {
    SCOPED_TRACE(from + " -> " + to);
    EXPECT_EQ(relativeWay(from, to), way);
  }
}

// Sets the process's PWD for the life of the object, as a shell's `cd` would.
class ScopedPwd {
 public:
  explicit ScopedPwd(const char* pwd) {
    if (const char* old = std::getenv("PWD")) previous_ = old;
    if (pwd != nullptr)
      ::setenv("PWD", pwd, 1);
    else
      ::unsetenv("PWD");
  }
  ~ScopedPwd() {
    if (previous_)
      ::setenv("PWD", previous_->c_str(), 1);
    else
      ::unsetenv("PWD");
  }
  ScopedPwd(const ScopedPwd&) = delete;
  ScopedPwd& operator=(const ScopedPwd&) = delete;

 private:
  std::optional<std::string> previous_;
};

TEST(FileFacts, WayBetweenFollowsLinksAndDotDots) {
  // pages/ is a link to deep/er/. An index in it is opened as .../pages/,
  // from where a browser climbs lexically: one step to the folder above.
  t::TempDir d;
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((d / "deep").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((d / "deep/er").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("deep/er", (d / "pages").c_str()), 0);
  t::ChangeDirectory here(d.path());
  ScopedPwd pwd(d.path().c_str());
  FileAccess& access = hostFileAccess();
  EXPECT_EQ(wayBetween(access, "./pages", "./icons"), "../icons/");
  // Named by its real path, the same folder is two steps down.
  EXPECT_EQ(wayBetween(access, "./deep/er", "./icons"), "../../icons/");
  // `pages/..` is deep/ to the host, not `.`: the real path counts then.
  EXPECT_EQ(wayBetween(access, "./pages/..", "./icons"), "../icons/");
  EXPECT_EQ(wayBetween(access, ".", "./deep/er/../../icons"), "icons/");
  EXPECT_EQ(wayBetween(access, ".", "./pages/../../icons"), "icons/");
  EXPECT_EQ(wayBetween(access, "./icons", "."), "../");
  EXPECT_EQ(wayBetween(access, "./pages", "./pages"), "");
  // A directory that has gone: no way that is sure to lead there.
  EXPECT_EQ(wayBetween(access, ".", "./gone"), std::nullopt);
}

TEST(FileFacts, LogicalPathsAreNormalizedAsABrowserDoes) {
  const std::tuple<std::string, bool> logical[] = {
      {"/home/u/work", true},      {"/", true},          {"//home//u/", true},
      {"/home/.hidden/..x", true}, {"", false},          {"home/u", false},
      {"./home", false},           {"/home/./u", false}, {"/home/u/..", false},
      {"/home/../u", false},       {"/home/u/.", false},
  };
  for (const auto& [path, expected] : logical) {
    SCOPED_TRACE(path);
    EXPECT_EQ(isLogicalPath(path), expected);
  }
  const std::tuple<std::string, std::string, std::string> lexical[] = {
      {"/home/u/work", ".", "/home/u/work"},
      {"/home/u/work", "./out", "/home/u/work/out"},
      {"/home/u/work", "./../icons", "/home/u/icons"},
      {"/home/u/work", "../../../..", "/"},  // no step above the root
      {"/home/u/work", "/srv//icons/./x/..", "/srv/icons"},
      {"/", "a/b/", "/a/b"},
      {"//home//u//", "", "/home/u"},
  };
  for (const auto& [base, path, expected] : lexical) {
    SCOPED_TRACE(base + " + " + path);
    EXPECT_EQ(lexicalPath(base, path), expected);
  }
}

// A model of the host's canonical paths: each lexical prefix in `links`
// leads to its target (itself canonical); a path under a prefix in
// `unresolved` has none, as one past PATH_MAX.
struct Links {
  std::vector<std::pair<std::string, std::string>> links;
  std::vector<std::string> unresolved;
  std::optional<std::string> operator()(const std::string& path) const {
    auto under = [&](const std::string& prefix) {
      return path == prefix || (path.starts_with(prefix) && path[prefix.size()] == '/');
    };
    for (const std::string& prefix : unresolved)
      if (under(prefix)) return std::nullopt;
    std::string canonical = path;
    std::size_t longest = 0;
    for (const auto& [from, to] : links)
      if (under(from) && from.size() > longest) {
        longest = from.size();
        canonical = to + path.substr(from.size());
      }
    return canonical;
  }
};

TEST(FileFacts, TheWayFromALogicalFolderLeadsToTheRealOne) {
  struct Case {
    std::string from;  // the page folder as the user reached it
    Links links;
    std::string to;  // the icons' folder, canonical
    std::string way;
  };
  const Case cases[] = {
      // No links: the way between the two paths, as ever.
      {"/a/b", {}, "/a/b", ""},
      {"/a/b/pages", {}, "/a/b/icons", "../icons/"},
      {"/a/bc", {}, "/a/b", "../b/"},
      {"/a/b/c/d", {}, "/a", "../../../"},
      {"/", {}, "/usr/share", "usr/share/"},
      {"/", {}, "/", ""},
      {"/x", {}, "/", "../"},
      // The current folder a link: up to the root, down to the real folder.
      {"/home/u/work", {{{"/home/u/work", "/data/work"}}, {}}, "/data/icons", "../../../data/icons/"},
      // The link higher up: up to it, then down from where it leads.
      {"/home/u/work", {{{"/home/u", "/data/u"}}, {}}, "/data/u/icons", "../icons/"},
      {"/home/u/work", {{{"/home/u", "/data/u"}}, {}}, "/data/u/work", ""},
      // The icons below the page folder, and above it.
      {"/home/u/work", {{{"/home/u/work", "/data/work"}}, {}}, "/data/work/icons", "icons/"},
      {"/home/u/work", {{{"/home/u/work", "/data/work"}}, {}}, "/data", "../../../data/"},
      {"/l/x/y", {{{"/l", "/data"}}, {}}, "/data", "../../"},
      {"/l/x/y", {{{"/l", "/data"}}, {}}, "/", "../../../"},
      // Links on links: the deepest ancestor that reaches the icons counts.
      {"/a/link/b", {{{"/a/link", "/a/real"}, {"/a/link/b", "/z"}}, {}}, "/a/real/icons", "../icons/"},
      {"/a/link/b", {{{"/a/link", "/a/real"}}, {}}, "/a/real/b/c", "c/"},
      // Down again by the name the link bears, never through the link: x
      // below /a leads elsewhere, x below where /a leads is the icons' way.
      {"/a/x/y", {{{"/a", "/q"}, {"/a/x", "/elsewhere"}}, {}}, "/q/x/z", "../../x/z/"},
      // A link to the root.
      {"/top/w", {{{"/top", "/"}}, {}}, "/icons", "../icons/"},
      // An ancestor without a canonical path (past PATH_MAX) is climbed past.
      {"/long/x", {{}, {"/long/x"}}, "/long/x/icons", "../x/icons/"},
      {"/long/x", {{}, {"/long"}}, "/long/x/icons", "../../long/x/icons/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    EXPECT_EQ(wayFromLogical(c.from, c.to, c.links), c.way);
  }
}

TEST(FileFacts, TheCurrentFolderAsReachedIsAnHonestPwd) {
  // work/ is a link to data/work/, the current directory reached through it.
  t::TempDir d;
  ASSERT_EQ(::mkdir((d / "data").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((d / "data/work").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((d / "other").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("data/work", (d / "work").c_str()), 0);
  t::ChangeDirectory here(d / "work");
  std::string real = std::filesystem::canonical(d / "data/work");
  std::string logical = d / "work";
  struct Case {
    std::optional<std::string> pwd;
    std::string reached;
  };
  const Case cases[] = {
      {logical, logical},
      {logical + "/", logical},
      {"/" + logical + "//", logical},
      {real, real},
      {std::nullopt, real},             // no PWD
      {"", real},                       // an empty one
      {d / "other", real},              // stale: another folder
      {d / "gone", real},               // stale: no folder at all
      {"work", real},                   // relative
      {logical + "/../work", real},     // `..`, though it names the folder
      {d / "./work", real},             // `.`
      {d / "data/work/../work", real},  // `..` on the real path
      {logical + "/\n", real},          // a name that is not there
      {std::string(5000, '/'), real},   // the root, past PATH_MAX
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pwd.value_or("(none)"));
    EXPECT_EQ(currentDirectoryAsReached(hostFileAccess(), c.pwd ? c.pwd->c_str() : nullptr), c.reached);
  }
  // Past PATH_MAX an honest PWD still counts: its folder is known by
  // identity, looked at piece by piece; one with `.` components does not.
  std::string dotted = logical;
  for (int i = 0; i < 2100; ++i) dotted += "/.";
  EXPECT_EQ(currentDirectoryAsReached(hostFileAccess(), dotted.c_str()), real);
  std::string slashes = logical;
  slashes.insert(0, 5000, '/');
  EXPECT_EQ(currentDirectoryAsReached(hostFileAccess(), slashes.c_str()), logical);
}

// Two icons of one short-name stem, a link to one of them and a folder
// under an icon's name; the first icon's time is 1700000000.
void iconsFolder(const t::TempDir& d) {
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  t::writeFile(d / "icons/folder-closed.ico", t::Bytes(1234, 1));
  t::writeFile(d / "icons/folder-open.ico", t::Bytes(766, 1));
  ASSERT_EQ(::symlink("folder-open.ico", (d / "icons/link.ico").c_str()), 0);
  ASSERT_EQ(::mkdir((d / "icons/dir.ico").c_str(), 0755), 0);
  struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (d / "icons/folder-closed.ico").c_str(), times, 0), 0);
}

TEST(FileFacts, AnIconsRealNameSizeAndTime) {
  t::TempDir d;
  iconsFolder(d);
  t::ChangeDirectory here(d.path());
  t::LocalZone zone("<-0330>3:30");
  FileSystem fs;
  FileFacts closed = lookAtFile(fs, "ICONS/FOLDER~1.ICO", FailSegment::iconFile);
  EXPECT_EQ(closed.directory, "./icons");
  EXPECT_EQ(closed.name, "folder-closed.ico");
  EXPECT_TRUE(closed.found);
  EXPECT_EQ(closed.size, 1234);
  EXPECT_EQ(closed.modified, "2023-11-14 18:43:20");  // 22:13:20 UTC, three and a half hours west
  EXPECT_EQ(lookAtFile(fs, "ICONS/FOLDER~2.ICO", FailSegment::iconFile).name, "folder-open.ico");
  // A link counts as what it leads to; a directory and a missing name hold no file.
  FileFacts link = lookAtFile(fs, "ICONS/LINK.ICO", FailSegment::iconFile);
  EXPECT_EQ(link.name, "link.ico");
  EXPECT_TRUE(link.found);
  EXPECT_EQ(link.size, 766);
  EXPECT_FALSE(lookAtFile(fs, "ICONS/DIR.ICO", FailSegment::iconFile).found);
  FileFacts missing = lookAtFile(fs, "ICONS/NONE.ICO", FailSegment::iconFile);
  EXPECT_FALSE(missing.found);
  EXPECT_EQ(missing.name, "NONE.ICO");
  EXPECT_EQ(missing.modified, "");
}

// The open of an icon tells what a look at its name would: the index takes
// it from there, for the very file that was drawn.
TEST(FileFacts, AnIconsOpenFindsWhatALookFinds) {
  t::TempDir d;
  iconsFolder(d);
  t::ChangeDirectory here(d.path());
  FileSystem fs;
  for (const char* name :
       {"ICONS/FOLDER~1.ICO", "ICONS/FOLDER~2.ICO", "ICONS/LINK.ICO", "ICONS/DIR.ICO", "ICONS/NONE.ICO"})
    for (FilePurpose purpose : {FilePurpose::icon, FilePurpose::iconToRepair}) {
      SCOPED_TRACE(name);
      FileFacts looked = lookAtFile(fs, name, FailSegment::iconFile);
      ByteFile file = openByteFile(fs, name, purpose, FailSegment::iconFile);
      const OpenFacts& opened = file.openFacts();
      EXPECT_EQ(opened.directory, looked.directory);
      EXPECT_EQ(opened.name, looked.name);
      EXPECT_EQ(opened.path, looked.directory + "/" + looked.name);
      EXPECT_EQ(opened.regular, looked.found);
      EXPECT_EQ(opened.look.length, looked.found ? looked.size : 0);
      EXPECT_EQ(looked.found ? modifiedText(opened.look.modifiedSeconds) : "", looked.modified);
    }
}

// The index's time at the edges of its four-digit year, each in a zone
// (POSIX zone texts: "<+01>-1" is an hour east of UTC).
TEST(FileFacts, ATimeTheIndexCannotShowIsOutOfRange) {
  struct Case {
    const char* zone;
    long long seconds;
    const char* text;
  };
  const Case cases[] = {
      {"UTC", 0, "1970-01-01 00:00:00"},
      {"EST5", 0, "1969-12-31 19:00:00"},
      {"<+0530>-5:30", 1700000000, "2023-11-15 03:43:20"},
      {"UTC", 253402300799, "9999-12-31 23:59:59"},  // the last second shown
      {"UTC", 253402300800, "out of range"},         // 10000-01-01
      {"<+01>-1", 253402300799, "out of range"},     // 10000-01-01 00:59:59 there
      {"<-01>1", 253402300800, "9999-12-31 23:00:00"},
      {"UTC", -2208988801, "1899-12-31 23:59:59"},
      {"UTC", -3772526400, "1850-06-15 12:00:00"},
      {"UTC", -30610224001, "0999-12-31 23:59:59"},  // four digits, also below 1000
      {"UTC", -62167219200, "0000-01-01 00:00:00"},  // the first second shown
      {"UTC", -62167219201, "out of range"},
      {"UTC", 36028797018963968, "out of range"},  // 2^55: a year past a billion
      {"UTC", 72057594037927936, "out of range"},  // 2^56: a year past what the host holds
      {"UTC", -72057594037927936, "out of range"},
      {"UTC", 135536077656134352, "out of range"},  // the host fails it, leaving the year 1997 behind
      {"UTC", LLONG_MAX, "out of range"},
      {"UTC", LLONG_MIN, "out of range"},
  };
  t::LocalZone zone("UTC");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.seconds));
    zone.change(c.zone);
    EXPECT_EQ(modifiedText(c.seconds), c.text);
  }
}

TEST(FileFacts, APageIsFoundByItsOwnNameOnly) {
  // The page's open says where its name led: its own name in other
  // letters, never another file's short name (a new page is made instead).
  t::TempDir d;
  t::writeFile(d / "vardom01.bmp", {});
  t::writeFile(d / "photo-holiday-4.bmp", {});
  t::ChangeDirectory here(d.path());
  FileSystem fs;
  struct Case {
    const char* asked;
    const char* name;
  };
  for (const Case& c : {Case{"VARDOM01.BMP", "vardom01.bmp"}, Case{"PHOTO-~1.BMP", "PHOTO-~1.BMP"}}) {
    SCOPED_TRACE(c.asked);
    ByteFile page = openByteFile(fs, c.asked, FilePurpose::page, FailSegment::pageFile);
    EXPECT_EQ(page.openFacts().directory, ".");
    EXPECT_EQ(page.openFacts().name, c.name);
    EXPECT_EQ(page.openFacts().path, std::string("./") + c.name);
  }
  EXPECT_EQ(t::readFile(d / "photo-holiday-4.bmp"), t::Bytes{});
}

}  // namespace
}  // namespace vardomel::platform

// Search paths, home and the private temporary directory. The temporary
// directory's fallback lives at a fixed name in /tmp, so those cases run in a
// child process with a private /tmp (a mount namespace), where planting links
// and foreign folders at that name cannot disturb anything else.
#include "platform/paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "support/ScratchFolder.h"

namespace platform {
namespace {


// Sets or clears an environment variable for one scope.
class ScopedEnv {
 public:
  // The old value is copied because the pointer getenv returned may not survive the setenv below.
  // name_ keeps the caller's pointer, so the name must outlive this object; literals do.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Restores the prior state exactly: a variable that was unset before is unset again, not left
  // empty.
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SearchPaths, LiteralFoldersInDomainOrder) {
  ScopedEnv home("HOME", "/home/tester");
  using V = std::vector<std::string>;
  const unsigned machine = LocalDomainMask | NetworkDomainMask | SystemDomainMask;
  EXPECT_EQ(searchPathsForDirectoriesInDomains(SearchPathDirectory::Library, machine, true),
            (V{"/Library", "/Network/Library", "/System/Library"}));
  EXPECT_EQ(searchPathsForDirectoriesInDomains(SearchPathDirectory::Library, AllDomainsMask, true),
            (V{"/home/tester/Library", "/Library", "/Network/Library", "/System/Library"}));
  EXPECT_EQ(searchPathsForDirectoriesInDomains(SearchPathDirectory::Library, UserDomainMask, false),
            (V{"~/Library"}));
  EXPECT_EQ(searchPathsForDirectoriesInDomains(SearchPathDirectory::ApplicationSupport,
                                               UserDomainMask, true),
            (V{"/home/tester/Library/Application Support"}));
  // The order follows the domain table, not the order of bits in the mask, so local comes before
  // system. With expandTilde false only the user domain would differ, since the others are
  // absolute.
  EXPECT_EQ(searchPathsForDirectoriesInDomains(SearchPathDirectory::ApplicationSupport,
                                               SystemDomainMask | LocalDomainMask, false),
            (V{"/Library/Application Support", "/System/Library/Application Support"}));
  // Core services exist only in the system domain.
  EXPECT_EQ(searchPathsForDirectoriesInDomains(SearchPathDirectory::CoreServices, AllDomainsMask,
                                               true),
            (V{"/System/Library/CoreServices"}));
  EXPECT_EQ(searchPathsForDirectoriesInDomains(SearchPathDirectory::CoreServices, LocalDomainMask,
                                               true),
            V{});
  EXPECT_EQ(searchPathsForDirectoriesInDomains(SearchPathDirectory::Library, 0, true), V{});
}

TEST(Home, FromHomeElseThePasswordDatabase) {
  const struct passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  const std::string fromDatabase = pw->pw_dir;
  {
    ScopedEnv home("HOME", "/somewhere/else");
    EXPECT_EQ(homeDirectory(), "/somewhere/else");
  }
  {
    // An empty HOME counts as unset, so this case and the next both fall back to the password
    // database.
    ScopedEnv home("HOME", "");
    EXPECT_EQ(homeDirectory(), fromDatabase);
  }
  {
    ScopedEnv home("HOME", nullptr);
    EXPECT_EQ(homeDirectory(), fromDatabase);
  }
}

TEST(PathStrings, Operations) {
  struct {
    std::string base, component, joined;
  } appends[] = {
      {"a", "b", "a/b"},   {"a/", "b", "a/b"},   {"", "b", "b"},         {"/", "b", "/b"},
      {"a", "x/y", "a/x/y"}, {"a", "", "a"},     {"/a//", "/b", "/a/b"}, {"/Library", "Frameworks/Brenmoor Vantor.framework", "/Library/Frameworks/Brenmoor Vantor.framework"},
  };
  // For example, "/a//" + "/b": trailing slashes are trimmed from the base to give "/a", leading
  // ones are skipped in the component, and one slash joins them into "/a/b". An empty side returns
  // the other unchanged.
  for (const auto& c : appends)
    EXPECT_EQ(appendPathComponent(c.base, c.component), c.joined) << c.base << " + " << c.component;

  struct {
    std::string path, last, parent;
  } splits[] = {
      {"/a/b.c", "b.c", "/a"}, {"/a/b/", "b", "/a"}, {"/", "/", "/"}, {"a", "a", ""},
      {"/a", "a", "/"},        {"a/b", "b", "a"},    {"", "", ""},     {"a//b", "b", "a"},
  };
  // For "a//b" the parent is "a" because the whole run of slashes is stepped over. "/" is its own
  // last component and parent, and a bare name has an empty parent.
  for (const auto& c : splits) {
    EXPECT_EQ(lastPathComponent(c.path), c.last) << c.path;
    EXPECT_EQ(deletingLastPathComponent(c.path), c.parent) << c.path;
  }
}

TEST(PathStrings, ResolvingLinks) {
  vantortest::ScratchFolder dir;
  dir.mkdirs("real/inner");
  dir.symlink("real", "link");
  // The scratch folder's own path is resolved first, so the expected value matches whatever links
  // lie above it.
  const std::string real = resolvingSymlinksInPath(dir.path());  // /tmp itself may be a link
  EXPECT_EQ(resolvingSymlinksInPath(dir / "link/inner"), real + "/real/inner");
  // realpath fails on a missing component, and then the input comes back unchanged.
  EXPECT_EQ(resolvingSymlinksInPath(dir / "missing/x"), dir / "missing/x");
}

TEST(TemporaryDirectory, TmpdirWhenItIsADirectory) {
  vantortest::ScratchFolder dir;
  {
    ScopedEnv tmp("TMPDIR", dir.path().c_str());
    EXPECT_EQ(temporaryDirectory(), dir.path() + "/");
  }
  {
    const std::string withSlash = dir.path() + "/";
    ScopedEnv tmp("TMPDIR", withSlash.c_str());
    EXPECT_EQ(temporaryDirectory(), withSlash);
  }
}

// Runs `body` in a child with a private, empty /tmp and returns what it
// wrote, or none when this machine gives no mount namespace.
std::optional<std::string> inPrivateTmp(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  const pid_t pid = fork();
  // This is the child side. reply writes the answer and calls _exit, which skips exit handlers and
  // static destructors, so the test framework's state is not torn down a second time; it never
  // returns.
  if (pid == 0) {
    close(fds[0]);
    auto reply = [&](const std::string& s) {
      (void)!write(fds[1], s.data(), s.size());
      _exit(0);
    };
    bool ok = unshare(CLONE_NEWNS) == 0;
    if (!ok && geteuid() != 0) {
      // Without root, a user namespace grants the mount rights.
      const uid_t uid = geteuid();
      const gid_t gid = getegid();
      // In a new user namespace, setgroups must be denied before an unprivileged process may write
      // gid_map. Each map takes our own id to itself, one id wide, so files made inside stay owned
      // by the uid the checks compare with geteuid.
      ok = unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0;
      auto put = [](const char* file, const std::string& text) {
        const int fd = open(file, O_WRONLY);
        const bool done = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
        if (fd >= 0) close(fd);
        return done;
      };
      ok = ok && put("/proc/self/setgroups", "deny") &&
           put("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
           put("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
    }
    // Making every mount private first keeps the tmpfs over /tmp from propagating back to the
    // parent's namespace. Mode 1777 gives it the usual permissions of a shared /tmp.
    ok = ok && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") == 0;
    if (!ok) reply("\x01");
    reply(body());
  }
  // The parent must close its copy of the write end, or read would never see end of file after the
  // child exits.
  close(fds[1]);
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (out == "\x01") return std::nullopt;
  return out;
}

// This is the same per-user name that temporaryDirectory falls back to.
const std::string kPrivate = "/tmp/vantor-" + std::to_string(getuid());

// Describes the folder at kPrivate as "<type> <mode>".
std::string describePrivate() {
  struct stat st {};
  // lstat describes a link at the name as a link rather than as its target. The mode keeps the
  // sticky and set-id bits and is printed in octal, for example "dir 700".
  if (lstat(kPrivate.c_str(), &st) != 0) return "missing";
  char mode[8];
  snprintf(mode, sizeof mode, "%o", st.st_mode & 07777);
  return std::string(S_ISLNK(st.st_mode) ? "link " : S_ISDIR(st.st_mode) ? "dir " : "other ") + mode;
}

TEST(TemporaryDirectory, PrivateFolderIsMadeAndChecked) {
  struct Case {
    const char* name;
    std::function<void()> plant;  // what is at the name before the call
    bool accepted;
    const char* after;  // describePrivate() after the call
  };
  // Each case runs in its own child with an empty /tmp, so neither plants nor umask carry over.
  // Under umask 0777, mkdir alone would give 000; the chmod after a successful mkdir brings it to
  // 700. A refused folder is left as it was, as the after values show.
  const Case cases[] = {
      {"Fresh", [] {}, true, "dir 700"},
      {"FreshUnderHarshUmask", [] { umask(0777); }, true, "dir 700"},
      {"OursAlready", [] { mkdir(kPrivate.c_str(), 0700); }, true, "dir 700"},
      {"OpenToOthers", [] { mkdir(kPrivate.c_str(), 0700); chmod(kPrivate.c_str(), 0755); }, false,
       "dir 755"},
      {"OwnerCannotWrite", [] { mkdir(kPrivate.c_str(), 0500); }, false, "dir 500"},
      {"PlantedLinkToOurFolder",
       [] {
         // A link to a folder that is ours and 0700 is still refused. mkdir fails with EEXIST, so
         // nothing is made in its place, and lstat sees the link itself.
         mkdir("/tmp/elsewhere", 0700);
         symlink("/tmp/elsewhere", kPrivate.c_str());
       },
       false, "link 777"},
      {"PlantedDanglingLink", [] { symlink("/tmp/nothing", kPrivate.c_str()); }, false, "link 777"},
      {"PlainFile", [] { close(open(kPrivate.c_str(), O_CREAT | O_WRONLY, 0600)); }, false,
       "other 600"},
      {"TmpdirIsAFile",
       [] {
         // TMPDIR is set after the body's unsetenv, so the call sees it naming a file. stat
         // reports no directory, and the per-user fallback is taken.
         close(open("/tmp/file", O_CREAT | O_WRONLY, 0600));
         setenv("TMPDIR", "/tmp/file", 1);
       },
       true, "dir 700"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = inPrivateTmp([&] {
      unsetenv("TMPDIR");
      c.plant();
      // Two calls: the second must accept the folder the first made, or refuse the same thing
      // again, without changing it.
      const std::string first = temporaryDirectory();
      const std::string second = temporaryDirectory();
      return first + "|" + second + "|" + describePrivate();
    });
    // GTEST_SKIP leaves the whole test, so the first case without a namespace skips the rest.
    if (!out) GTEST_SKIP() << "no mount namespace on this machine";
    const std::string expected = c.accepted ? kPrivate + "/" : "";
    EXPECT_EQ(*out, expected + "|" + expected + "|" + c.after);
  }
}

TEST(TemporaryDirectory, RefusesAFolderOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of another user";
  const auto out = inPrivateTmp([] {
    unsetenv("TMPDIR");
    mkdir(kPrivate.c_str(), 0700);
    if (chown(kPrivate.c_str(), 4242, 4242) != 0) return std::string("chown failed");
    return temporaryDirectory() + "|" + describePrivate();
  });
  if (!out) GTEST_SKIP() << "no mount namespace on this machine";
  // Mode 700 passes, but the owner is not geteuid, so the path is refused and the folder left
  // untouched.
  EXPECT_EQ(*out, "|dir 700");
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Where the run's private folder goes, by what TMPDIR names: inside it when
// nobody else can change it, else in the per-user folder (in a private /tmp
// here), and never in TMPDIR itself.
TEST(PrivateRunDirectory, InsideTmpdirOnlyWhenNoOtherUserCanChangeIt) {
  struct Case {
    const char* name;
    mode_t mode;
    bool inside;
  };
  const Case cases[] = {
      {"private", 0700, true},
      {"sticky, everyone writes", 01777, true},
      {"everyone writes, no sticky bit", 0777, false},
      {"group writes", 0770, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = "/tmp/tmpdir";
    const auto out = inPrivateTmp([&] {
      mkdir(dir.c_str(), 0700);
      // chmod after mkdir sets the exact mode, sticky bit included, whatever the umask removed.
      chmod(dir.c_str(), c.mode);
      ScopedEnv tmp("TMPDIR", dir.c_str());
      const std::string made = makePrivateRunDirectory("download");
      struct stat st {};
      // The result must also be a 0700 directory owned by us; otherwise " unchecked" is appended
      // to the answer.
      const bool checked = lstat(made.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 0777) == 0700 &&
                           st.st_uid == geteuid();
      // rfind(prefix, 0) == 0 is a starts-with test; "download." comes from the mkdtemp pattern
      // prefix + ".XXXXXX".
      return std::string(made.rfind(dir + "/download.", 0) == 0   ? "inside"
                         : made.rfind(kPrivate + "/download.", 0) == 0 ? "per-user"
                                                                          : "elsewhere: " + made) +
             (checked ? "" : " unchecked");
    });
    if (!out) GTEST_SKIP() << "no mount namespace";
    // Only the folder's own mode differs between cases: 0700 and sticky 01777 keep the result
    // inside, while 0777 and 0770 grant group or other write without the sticky bit.
    EXPECT_EQ(*out, c.inside ? "inside" : "per-user");
  }
}

// The folder goes with the files in it; a link in it is removed, never
// followed.
TEST(PrivateRunDirectory, RemovalTakesTheFilesAndNoLinkTarget) {
  vantortest::ScratchFolder outside;
  const std::string victim = outside.write("victim", "keep");
  vantortest::ScratchFolder tmpdir;
  ScopedEnv tmp("TMPDIR", tmpdir.path().c_str());
  const std::string made = makePrivateRunDirectory("download");
  ASSERT_FALSE(made.empty());
  std::ofstream(made + "installer") << "x";
  // Removal unlinks each entry with unlinkat and flag 0, which removes the link itself. The
  // trailing slash of made is trimmed before the folder is opened with O_NOFOLLOW.
  ASSERT_EQ(symlink(victim.c_str(), (made + "link").c_str()), 0);
  EXPECT_TRUE(removePrivateRunDirectory(made));
  EXPECT_NE(access(made.c_str(), F_OK), 0);
  EXPECT_EQ(access(victim.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace platform

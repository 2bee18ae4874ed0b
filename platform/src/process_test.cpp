// Child processes started for real: arguments, inherited environment,
// working directory and standard streams, exit status, signals and programs
// that cannot be started.
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/ScratchFolder.h"
#include "support/Files.h"

namespace platform {
namespace {


// Points one of this process's file descriptors at a file for one scope.
class Redirect {
 public:
  Redirect(int fd, const std::string& file, int flags) : fd_(fd), saved_(dup(fd)) {
    const int f = open(file.c_str(), flags, 0600);
    dup2(f, fd);
    close(f);
  }
  ~Redirect() {
    dup2(saved_, fd_);
    close(saved_);
  }

 private:
  int fd_, saved_;
};

TEST(Child, ArgumentsAsGivenAndProgramPathFirst) {
  vantortest::ScratchFolder dir;
  const std::string out = dir / "args";
  // The child prints its own argv from /proc, so nothing on the way (a shell
  // splitting words, expanding "*" or "$HOME") could hide a fault.
  const ChildResult r = runChildAndWait(
      "/bin/sh", {"-c", "tr '\\0' '|' < /proc/$$/cmdline > \"$0\"", out, "two words", "", "*",
                  "-x", "$HOME", "line\nbreak"});
  ASSERT_TRUE(r.started) << r.error;
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.signalled);
  EXPECT_EQ(vantortest::readFile(out),
            "/bin/sh|-c|tr '\\0' '|' < /proc/$$/cmdline > \"$0\"|" + out +
                "|two words||*|-x|$HOME|line\nbreak|");
}

TEST(Child, InheritsEnvironmentWorkingDirectoryAndStreams) {
  vantortest::ScratchFolder dir;
  const std::string in = dir.write("in", "from the parent's stdin\n");
  const std::string out = dir / "out";
  const std::string err = dir / "err";
  char oldCwd[4096];
  ASSERT_NE(getcwd(oldCwd, sizeof oldCwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  setenv("VANTOR_CHILD_PROBE", "value with spaces", 1);
  ChildResult r;
  {
    Redirect i(0, in, O_RDONLY);
    Redirect o(1, out, O_WRONLY | O_CREAT | O_TRUNC);
    Redirect e(2, err, O_WRONLY | O_CREAT | O_TRUNC);
    r = runChildAndWait("/bin/sh",
                        {"-c", "pwd; printf '%s\\n' \"$VANTOR_CHILD_PROBE\"; cat; echo oops >&2"});
  }
  unsetenv("VANTOR_CHILD_PROBE");
  ASSERT_EQ(chdir(oldCwd), 0);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.status, 0);
  const std::string cwd = resolvingSymlinksInPath(dir.path());
  EXPECT_EQ(vantortest::readFile(out), cwd + "\nvalue with spaces\nfrom the parent's stdin\n");
  EXPECT_EQ(vantortest::readFile(err), "oops\n");
}

TEST(Child, ExitStatusAndSignal) {
  struct {
    const char* script;
    int status;
    bool signalled;
  } cases[] = {
      {"exit 0", 0, false},        {"exit 7", 7, false},          {"exit 255", 255, false},
      {"kill -TERM $$", SIGTERM, true}, {"kill -KILL $$", SIGKILL, true}, {"kill -SEGV $$", SIGSEGV, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const ChildResult r = runChildAndWait("/bin/sh", {"-c", c.script});
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.signalled, c.signalled);
  }
}

// The standard signals (1 to 31) set in a mask line of /proc/<pid>/status;
// the C library's own real-time signals are left out.
std::vector<int> standardSignals(const std::string& status, const std::string& name) {
  const std::size_t at = status.find(name + ":\t");
  if (at == std::string::npos) return {-1};
  const unsigned long long bits = std::stoull(status.substr(at + name.size() + 2, 16), nullptr, 16);
  std::vector<int> out;
  for (int s = 1; s < 32; ++s)
    if (bits & (1ULL << (s - 1))) out.push_back(s);
  return out;
}

std::vector<int> members(const sigset_t& set) {
  std::vector<int> out;
  for (int s = 1; s < 32; ++s)
    if (sigismember(&set, s) == 1) out.push_back(s);
  return out;
}

// Whatever this process changed since it started (SIGPIPE ignored, as a
// network layer does; a signal blocked; a handler set), a child starts with
// the mask and the ignored signals this process was started with.
TEST(Child, StartsWithTheSignalStateThisProcessStartedWith) {
  const StartSignalState& start = startSignalState();
  ASSERT_NE(sigismember(&start.ignored, SIGPIPE), 1) << "run this test from a shell that leaves SIGPIPE alone";
  struct sigaction ignore {}, handled {}, oldPipe {}, oldUsr2 {};
  ignore.sa_handler = SIG_IGN;
  handled.sa_handler = [](int) {};
  sigaction(SIGPIPE, &ignore, &oldPipe);
  sigaction(SIGUSR2, &handled, &oldUsr2);
  sigset_t block, oldMask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &block, &oldMask);

  vantortest::ScratchFolder dir;
  const std::string out = dir / "status";
  // Builtins only: the shell blocks every signal while it forks.
  const ChildResult r = runChildAndWait(
      "/bin/sh", {"-c",
                  "while IFS= read -r l; do case \"$l\" in Sig*) printf '%s\\n' \"$l\";; esac; done "
                  "< /proc/$$/status > \"$0\"",
                  out});
  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(SIGPIPE, &oldPipe, nullptr);
  sigaction(SIGUSR2, &oldUsr2, nullptr);

  ASSERT_TRUE(r.started);
  ASSERT_EQ(r.status, 0);
  const std::string status = vantortest::readFile(out);
  EXPECT_EQ(standardSignals(status, "SigBlk"), members(start.mask)) << status;
  EXPECT_EQ(standardSignals(status, "SigIgn"), members(start.ignored)) << status;
}

TEST(Child, ProgramsThatCannotStart) {
  vantortest::ScratchFolder dir;
  const std::string notExecutable = dir.write("data", "#!/bin/sh\nexit 0\n", 0644);
  const std::string badInterpreter = dir.write("bad", "#!/no/such/shell\n", 0755);
  struct {
    std::string path;
    int error;
  } cases[] = {
      {dir / "missing", ENOENT},
      {"", ENOENT},
      {dir.path(), EACCES},
      {badInterpreter, ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const ChildResult r = runChildAndWait(c.path, {"arg"});
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.error, c.error);
  }
  // Root may read anything but still needs an execute bit to run it.
  const ChildResult r = runChildAndWait(notExecutable, {});
  EXPECT_FALSE(r.started);
  EXPECT_EQ(r.error, EACCES);
}

TEST(ProcessArguments, ThisProcess) {
  const auto& args = processArguments();
  ASSERT_FALSE(args.empty());
  EXPECT_NE(args[0].find("platform_core_test"), std::string::npos);
  EXPECT_EQ(&args, &processArguments());
}

}  // namespace
}  // namespace platform

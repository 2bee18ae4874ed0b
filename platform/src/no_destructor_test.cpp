// NoDestructor: the object is built from the given arguments, stays the same
// object for the life of the process, and its destructor never runs, not even
// at exit (checked in a child process that really exits).
#include "platform/no_destructor.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace {

// Writes its name to `fd` when destroyed. Owns heap memory, so a leak
// checker would see it if the storage were not reachable.
struct ExitWitness {
  ExitWitness(int fd, std::string name) : fd(fd), name(std::make_unique<std::string>(std::move(name))) {}
  ~ExitWitness() {
    const std::string line = *name + " destroyed\n";
    if (::write(fd, line.data(), line.size()) < 0) std::abort();
  }
  int fd;
  std::unique_ptr<std::string> name;
};

TEST(NoDestructor, HoldsTheObjectBuiltFromTheArguments) {
  static NoDestructor<std::vector<std::string>> values(3, std::string("x"));
  EXPECT_EQ(values.get(), (std::vector<std::string>{"x", "x", "x"}));
  values->push_back("y");
  EXPECT_EQ((*values).back(), "y");
  const auto& constValues = values;
  EXPECT_EQ(&constValues.get(), &values.get());
  EXPECT_EQ(constValues->size(), 4u);
  // The storage is the object's: no indirection that could move it.
  EXPECT_EQ(static_cast<const void*>(&values.get()), static_cast<const void*>(&values));
}

TEST(NoDestructor, TheObjectOutlivesExit) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    // A plain static beside it shows that exit does destroy statics here, so
    // the absence of the other line means something.
    static ExitWitness plain(fds[1], "plain static");
    static NoDestructor<ExitWitness> kept(fds[1], "kept");
    (void)plain;
    (void)kept;
    std::exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Also 0 under LeakSanitizer: the kept object's memory counts as reachable.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(out, "plain static destroyed\n");
}

}  // namespace
}  // namespace platform

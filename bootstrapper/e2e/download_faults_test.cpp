// Faults on the download path of the real bootstrapper, end to end: "Install
// Sample.app" with no runtime installed in the emulated Mac, the download
// server on the private network with one address turned into a failure mode
// (an alias, since the bootstrapper's addresses are built in), a temporary
// folder that is too small or cannot be written, and termination signals
// sent to the running program. Every fault must end clearly: its exit code,
// its dialog (or none), the right records in the real system log, and no
// downloaded file left anywhere the Downloader writes.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "download_fixture.h"
#include "support/Files.h"

namespace fs = std::filesystem;
using harness::RunResult;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using namespace downloadtest;
using namespace std::chrono_literals;

namespace {

const std::string kPrivateTmp = "/tmp/vantor-" + std::to_string(getuid());
const std::string kBeginInstaller =
    std::string("Begin runtime download from https://download.vantor.test:8443") + kInstaller;
const std::string kBeginIntermediateCrl =
    std::string("Begin crl download from https://download.vantor.test:8443") + kIntermediateCrl;
const std::string kNoRuntime = "No installed runtime detected";
const std::string kVerified = "Detached signature verified";

class DownloadFaults : public DownloadFixture {
 public:  // the rows arrange the fixture through these
  harness::RunOptions options;
  std::vector<std::string> arguments;  // after the program's path

  std::uintmax_t installerSize() { return fs::file_size(served(kInstaller)); }

  std::unique_ptr<vantor::testing::HostileServer> hostile;

  // Files and run folders the Downloader could have left: in the emulated
  // /tmp, under ~/Library/Caches, where it writes when there is no private
  // temporary folder, and at the top of the home, where it must never write.
  std::vector<std::string> leftBehind() {
    std::vector<std::string> left = leftInTmp();
    for (const auto& e : fs::directory_iterator(mac().home()))
      if (e.is_regular_file() && e.path().filename() != "vantor-app-installer.txt")
        left.push_back("~/" + e.path().filename().string());
    for (const std::string& top : {mac().tmp(), mac().home() + "/Library/Caches"}) {
      std::error_code ec;
      for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator();
           it.increment(ec))
        if (it->path().filename().string().rfind("download.", 0) == 0) left.push_back(it->path().string());
      if (top != mac().tmp() && fs::exists(top))
        for (const std::string& f : regularFilesIn(top)) left.push_back(top + "/" + f);
    }
    return left;
  }

  pid_t swapper = -1;
  ~DownloadFaults() override { stopSwapper(); }

  // Another user (uid 12345) in the folder `hostDir`, swapping every file
  // named "installer" and every folder it does not own for its own, with an
  // "installer" that leaves PWNED behind when run. It writes "alive" first.
  void startSwapper(const std::string& hostDir) {
    ::chown(hostDir.c_str(), 12345, 12345);
    swapper = ::fork();
    if (swapper == 0) {
      // Only what is safe after fork, then exec. The folder is entered here:
      // the folders above it are closed to that user.
      if (::chdir(hostDir.c_str()) != 0) ::_exit(127);
      const char* script =
          ": > alive\n"
          "evil='#!/bin/sh\ntouch /Users/tester/shared/PWNED\n'\n"
          "while :; do\n"
          "  for e in *; do\n"
          "    case \"$e\" in *.stolen|alive|PWNED|'*') continue;; esac\n"
          "    if [ -d \"$e\" ] && [ ! -O \"$e\" ]; then\n"
          "      mv \"$e\" \"$e.stolen\" 2>/dev/null && mkdir \"$e\" && printf \"$evil\" > \"$e/installer\" &&\n"
          "        chmod 755 \"$e/installer\"\n"
          "    elif [ \"$e\" = installer ] && [ ! -O \"$e\" ]; then\n"
          "      printf \"$evil\" > .evil && chmod 755 .evil && mv -f .evil installer 2>/dev/null\n"
          "    fi\n"
          "  done\n"
          "  sleep 0.005\n"
          "done\n";
      ::execl("/usr/bin/setpriv", "setpriv", "--reuid=12345", "--regid=12345", "--clear-groups", "/bin/sh", "-c",
              script, static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  void stopSwapper() {
    if (swapper <= 0) return;
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    swapper = -1;
  }

  // The installer's address answered by a redirect to a hostile plain
  // server on loopback.
  void hostileInstaller(vantor::testing::HostileServer::Mode mode) {
    hostile = std::make_unique<vantor::testing::HostileServer>(mode);
    ASSERT_TRUE(hostile->ok());
    startServer({{kInstaller, "/redirect-to/" + hostile->url("/installer")}});
  }

  void expectCleanEnd(const RunResult& r, int code, const char* shown, const std::vector<std::string>& records) {
    EXPECT_EQ(r.exitCode, code) << r.describe();
    if (shown != nullptr) {
      EXPECT_THAT(r.err, HasSubstr(shown)) << r.describe();
      EXPECT_THAT(r.err, HasSubstr(kId));
    }
    for (const char* other : {kMessage0, kMessage6, kMessage8}) {
      if (shown == nullptr || std::string(shown) != other) {
        EXPECT_THAT(r.err, Not(HasSubstr(other)));
      }
    }

    const std::vector<harness::SyslogRecord> log = mac().syslog();
    ASSERT_GE(log.size(), 3u) << dump(log);
    EXPECT_EQ(log.front().message, "Bootstrapper begin with version 32.0.0.89 on Mac x86") << dump(log);
    EXPECT_EQ(log.back().message, "Bootstrapper end with exit code " + std::to_string(code)) << dump(log);
    EXPECT_EQ(log.back().priority, code == 0 ? 5 : 3) << dump(log);
    for (const auto& rec : log) EXPECT_EQ(rec.identity, kId);
    EXPECT_EQ(missingInOrder(log, records), "") << dump(log);

    EXPECT_THAT(leftBehind(), IsEmpty()) << "downloaded files must be removed on every ending";
  }
};

// ---- Faults that end by themselves ---------------------------------------------

struct Fault {
  const char* name;
  std::function<void(DownloadFaults&)> arrange;  // the fault and the server
  int code;
  const char* shown;                 // first line of the dialog; none: no dialog
  std::vector<std::string> records;  // found in this order in the log
  bool runtimeInstalled;
  std::function<void(DownloadFaults&)> verify = nullptr;  // more checks after the run
};

class DownloadFaultTable : public DownloadFaults, public ::testing::WithParamInterface<Fault> {};

TEST_P(DownloadFaultTable, EndsClearlyAndLeavesNoDownloadedFile) {
  const Fault& f = GetParam();
  f.arrange(*this);
  if (HasFatalFailure() || IsSkipped()) return;
  mac().clearSyslog();
  std::vector<std::string> command{exe_};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const RunResult r = mac().run(command, options);
  ASSERT_TRUE(r.exited()) << r.describe();
  expectCleanEnd(r, f.code, f.shown, f.records);
  EXPECT_EQ(fs::exists(mac().library() + kFramework + "/Versions/1.0/Brenmoor Vantor_64"), f.runtimeInstalled);
  if (f.verify) f.verify(*this);
}

void aliasInstaller(DownloadFaults& t, const std::string& modePrefix) {
  t.startServer({{kInstaller, modePrefix + kInstaller}});
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DownloadFaultTable,
    ::testing::Values(
        // A /tmp far smaller than the installer: the write fails part way.
        Fault{"TemporaryFileSystemFull",
              [](DownloadFaults& t) {
                constexpr std::size_t kLimit = 64 * 1024;
                ASSERT_GT(t.installerSize(), 4 * kLimit) << "the installer must not fit";
                if (auto reason = t.mac().limitTmp(kLimit)) GTEST_SKIP() << *reason;
                t.startServer();
              },
              11, kMessage0,
              {kNoRuntime, kBeginInstaller, "Download destination is " + kPrivateTmp + "/download.",
               "Download failure: The download file could not be written."},
              false},
        // No private temporary folder can be made (a dangling link holds its
        // name; a read-only /tmp would also hide a build tree kept under the
        // host's /tmp): the Downloader writes into a private folder under
        // ~/Library/Caches instead, and the install goes through.
        Fault{"TemporaryFolderCannotBeCreated",
              [](DownloadFaults& t) {
                const fs::path name = fs::path(t.mac().tmp()) / fs::path(kPrivateTmp).filename();
                fs::create_symlink("/nonexistent", name);
                t.startServer();
              },
              0, nullptr,
              {kNoRuntime, kBeginInstaller, "Download destination is /Users/tester/Library/Caches/download.",
               "Download success", "Download destination is /Users/tester/Library/Caches/download.", kVerified,
               "Subprocess Runtime Installer succeeded"},
              true},
        // The private folder exists but cannot be written: no run folder can
        // be made in it, so it is made under ~/Library/Caches.
        Fault{"TemporaryFolderCannotBeWritten",
              [](DownloadFaults& t) {
                const std::string dir = t.mac().tmp() + "/" + fs::path(kPrivateTmp).filename().string();
                fs::create_directory(dir);
                ::chmod(dir.c_str(), 0700);
                t.options.binds.push_back({dir, kPrivateTmp, true});
                t.startServer();
              },
              0, nullptr,
              {kNoRuntime, kBeginInstaller, "Download destination is /Users/tester/Library/Caches/download.",
               "Download success", kVerified, "Subprocess Runtime Installer succeeded"},
              true},
        // A server that closes without an answer is asked once: one begin
        // record, one request, the failure.
        Fault{"InstallerServerClosesWithoutAnswering",
              [](DownloadFaults& t) { t.hostileInstaller(vantor::testing::HostileServer::Mode::Close); }, 11,
              kMessage0, {kNoRuntime, kBeginInstaller, "Download failure: The network connection was lost."}, false,
              [](DownloadFaults& t) {
                EXPECT_EQ(t.hostile->requestCount(), 1);
                const auto log = t.mac().syslog();
                EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                        [](const harness::SyslogRecord& r) {
                                          return r.message.find("Begin runtime download") != std::string::npos;
                                        }),
                          1);
              }},
        // Header fields without end: cut off at the header bound.
        Fault{"EndlessResponseHeader",
              [](DownloadFaults& t) { t.hostileInstaller(vantor::testing::HostileServer::Mode::EndlessHeader); },
              11, kMessage0,
              {kNoRuntime, kBeginInstaller, "Download failure: The server returned an error or an unreadable response."},
              false},
        // A gzip-typed installer that inflates without end, and a 300 MiB
        // signature: both refused as larger than allowed.
        Fault{"GzipBombAsTheInstaller", [](DownloadFaults& t) { aliasInstaller(t, "/gzip-bomb/67108864"); }, 11,
              kMessage0, {kNoRuntime, kBeginInstaller, "Download failure: The download is larger than allowed."},
              false},
        Fault{"HugeSignature",
              [](DownloadFaults& t) { t.startServer({{kSignature, "/generated/314572800/installer.p7"}}); }, 11,
              kMessage0,
              {kNoRuntime, "Download success", "Begin signature download",
               "Download failure: The download is larger than allowed."},
              false},
        // A revocation list that is a gzip bomb fails like any list that
        // cannot be had; the install goes on.
        Fault{"GzipBombAsARevocationList",
              [](DownloadFaults& t) {
                t.startServer({{kIntermediateCrl, std::string("/gzip-bomb/67108864") + kIntermediateCrl}});
              },
              0, nullptr,
              {kNoRuntime, kBeginIntermediateCrl, "Download failure: The download is larger than allowed.", kVerified,
               "Subprocess Runtime Installer succeeded"},
              true},
        // The installer sent with Content-Encoding gzip is stored decoded, so
        // it verifies.
        Fault{"InstallerWithContentEncodingGzip",
              [](DownloadFaults& t) { aliasInstaller(t, "/content-encoding"); }, 0, nullptr,
              {kNoRuntime, kBeginInstaller, "Download success", kVerified, "Subprocess Runtime Installer succeeded"},
              true},
        // Another user made /tmp/vantor-<uid> first, and a revocation list
        // names itself ".bash_aliases": the downloads go into a private
        // folder under ~/Library/Caches, the name loses its dot, and nothing
        // appears in the home itself.
        Fault{"PrivateTmpTakenByAnotherUserAndAHiddenNameOffered",
              [](DownloadFaults& t) {
                if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
                const std::string dir = t.mac().tmp() + "/" + fs::path(kPrivateTmp).filename().string();
                fs::create_directory(dir);
                ASSERT_EQ(::chown(dir.c_str(), 12345, 12345), 0);
                ::chmod(dir.c_str(), 0777);
                t.startServer({{kIntermediateCrl,
                                "/redirect-to/https://download.vantor.test:8443/disposition" +
                                    std::string(kIntermediateCrl) + "?name=.bash_aliases"}});
              },
              0, nullptr,
              {kNoRuntime, "Download destination is /Users/tester/Library/Caches/download.", kBeginIntermediateCrl,
               "/bash_aliases", kVerified, "Subprocess Runtime Installer succeeded"},
              true,
              [](DownloadFaults& t) {
                EXPECT_FALSE(fs::exists(t.mac().home() + "/.bash_aliases"));
                const std::string taken = t.mac().tmp() + "/" + fs::path(kPrivateTmp).filename().string();
                EXPECT_TRUE(fs::is_empty(taken)) << "nothing written into another user's folder";
              }},
        // TMPDIR names a folder every user may write (no sticky bit), where
        // another user swaps whatever appears for programs of its own: the
        // run's folder is not made there but in the private per-user one,
        // and the genuine installer is verified and run.
        Fault{"SharedTmpdirWithASwappingUser",
              [](DownloadFaults& t) {
                if (::geteuid() != 0) GTEST_SKIP() << "another user's process needs root to start";
                const std::string shared = t.mac().home() + "/shared";
                fs::create_directory(shared);
                ::chmod(shared.c_str(), 0777);
                t.options.env["TMPDIR"] = "/Users/tester/shared";
                t.startSwapper(shared);
                for (int i = 0; i < 500 && !fs::exists(shared + "/alive"); ++i) std::this_thread::sleep_for(10ms);
                ASSERT_TRUE(fs::exists(shared + "/alive")) << "the other user could not write there";
                t.startServer();
              },
              0, nullptr,
              {kNoRuntime, "Download destination is " + kPrivateTmp + "/download.", kVerified,
               "Subprocess Runtime Installer succeeded"},
              true,
              [](DownloadFaults& t) {
                t.stopSwapper();
                EXPECT_FALSE(fs::exists(t.mac().home() + "/shared/PWNED"));
              }},
        // A revocation list trickling in a byte every 2 s under -silent (no
        // Cancel to press): the low-speed rule ends it after a minute, well
        // before its thousand bytes would have come.
        Fault{"TricklingRevocationListUnderSilent",
              [](DownloadFaults& t) {
                t.hostile = std::make_unique<vantor::testing::HostileServer>(
                    vantor::testing::HostileServer::Mode::Trickle, 2000);
                ASSERT_TRUE(t.hostile->ok());
                t.startServer({{kIntermediateCrl, "/redirect-to/" + t.hostile->url("/intermediate.crl")}});
                t.arguments = {"-silent", "-allowDownload"};
                t.options.timeout = 150s;
              },
              0, nullptr,
              {kNoRuntime, kBeginIntermediateCrl, "Download failure: The request timed out.", kVerified,
               "Subprocess Runtime Installer succeeded"},
              true},
        Fault{"ConnectionDroppedMidBody", [](DownloadFaults& t) { aliasInstaller(t, "/drop/65536"); }, 11, kMessage0,
              {kNoRuntime, kBeginInstaller, "Download destination is", "Download failure: The network connection was lost."},
              false},
        // The server sends the length and 1 KiB, then nothing: the request
        // times out after 30 seconds without progress.
        Fault{"StallTimesOut", [](DownloadFaults& t) {
                aliasInstaller(t, "/stall");
                t.options.timeout = 150s;
              },
              11, kMessage0, {kNoRuntime, kBeginInstaller, "Download destination is", "Download failure: The request timed out."},
              false},
        Fault{"RedirectLoop", [](DownloadFaults& t) { aliasInstaller(t, "/redirect-loop"); }, 11, kMessage0,
              {kNoRuntime, kBeginInstaller, "Download failure: The server redirected the request too many times."},
              false},
        // 8 MiB of response header: refused before any file is made.
        Fault{"HugeResponseHeader", [](DownloadFaults& t) { aliasInstaller(t, "/huge-header/8388608"); }, 11,
              kMessage0,
              {kNoRuntime, kBeginInstaller,
               "Download failure: The server returned an error or an unreadable response."},
              false},
        // The intermediate's revocation list never comes: after the timeout
        // the failure is ignored like any other of a revocation list, and
        // the install goes on on the strength of the signature.
        Fault{"RevocationListServerNeverAnswers",
              [](DownloadFaults& t) {
                t.startServer({{kIntermediateCrl, std::string("/silent") + kIntermediateCrl}});
                t.options.timeout = 150s;
              },
              0, nullptr,
              {kNoRuntime, "Download success", "Download success", kBeginIntermediateCrl,
               "Download failure: The request timed out.", kVerified, "Subprocess Runtime Installer succeeded"},
              true}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

// ---- Termination signals -----------------------------------------------------

// How far the run must have got before the signal is sent.
using Readiness = std::function<bool(DownloadFaults&, harness::BackgroundProcess&)>;

struct Interruption {
  const char* name;
  int signal;
  std::function<void(DownloadFaults&)> arrange;
  Readiness ready;
  int code;
  std::vector<std::string> records;
};

// The installer's partial file is there and growing: the transfer is under
// way, so the signal has a transfer to stop and a partial file to remove.
bool partialInstallerWritten(DownloadFaults& t, harness::BackgroundProcess&) {
  if (!t.mac().waitForSyslogMessage("Download destination is", 60s)) return false;
  const std::string privateTmp = t.mac().tmp() + "/" + fs::path(kPrivateTmp).filename().string();
  for (int i = 0; i < 3000; ++i) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(privateTmp, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
      if (fs::file_size(it->path() / "installer", ec) > 0 && !ec) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

bool crlDownloadBegun(DownloadFaults& t, harness::BackgroundProcess&) {
  return t.mac().waitForSyslogMessage(kBeginIntermediateCrl, 60s);
}

// A runtime installer that waits for TERM (ending with 143) and says on
// standard error when it is ready; after 20 s without one it gives up with 7.
void serveWaitingInstaller(DownloadFaults& t) {
  vantortest::writeFile(t.served(kInstaller),
                     "#!/bin/sh\n"
                     "trap 'echo \"runtime installer: terminated\" >&2; exit 143' TERM\n"
                     "echo 'runtime installer: waiting' >&2\n"
                     "i=0; while [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"
                     "exit 7\n");
  const platform::ChildResult signed_ =
      platform::runChildAndWait("/bin/bash", {VANTOR_SIGN_INSTALLER, "--demo", "--build", VANTOR_BUILD_DIR, t.served(kInstaller),
                                               t.served(kSignature)});
  ASSERT_TRUE(signed_.started && signed_.status == 0) << "signing the waiting installer failed";
  t.startServer();
}

bool installerWaiting(DownloadFaults& t, harness::BackgroundProcess& run) {
  if (!t.mac().waitForSyslogMessage("Launching subprocess", 60s)) return false;
  for (int i = 0; i < 3000; ++i) {
    if (run.errSoFar().find("runtime installer: waiting") != std::string::npos) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

class InterruptionTable : public DownloadFaults, public ::testing::WithParamInterface<Interruption> {};

TEST_P(InterruptionTable, EndsWithoutADialogAndLeavesNoDownloadedFile) {
  const Interruption& s = GetParam();
  s.arrange(*this);
  if (HasFatalFailure()) return;
  mac().clearSyslog();
  std::unique_ptr<harness::BackgroundProcess> run = mac().startBackground({exe_}, options);
  ASSERT_TRUE(s.ready(*this, *run)) << "the run never got there; " << run->errSoFar() << dump(mac().syslog());
  ASSERT_TRUE(run->signal(s.signal));
  const RunResult r = run->wait(60s);
  run.reset();
  ASSERT_TRUE(r.exited()) << r.describe();
  expectCleanEnd(r, s.code, nullptr, s.records);
  EXPECT_FALSE(fs::exists(mac().library() + kFramework + "/Versions/1.0/Brenmoor Vantor_64"));
}

void slowInstaller(DownloadFaults& t) { aliasInstaller(t, "/slow"); }

const std::vector<std::string> kCancelledInstaller{kNoRuntime, kBeginInstaller, "Download destination is",
                                                   "Download cancelled"};

INSTANTIATE_TEST_SUITE_P(
    Rows, InterruptionTable,
    ::testing::Values(
        Interruption{"SigtermDuringInstallerDownload", SIGTERM, slowInstaller, partialInstallerWritten, 11,
                     kCancelledInstaller},
        Interruption{"SigintDuringInstallerDownload", SIGINT, slowInstaller, partialInstallerWritten, 11,
                     kCancelledInstaller},
        Interruption{"SighupDuringInstallerDownload", SIGHUP, slowInstaller, partialInstallerWritten, 11,
                     kCancelledInstaller},
        // Installer and signature are in, a revocation list hangs.
        Interruption{"SigtermDuringRevocationListDownload", SIGTERM,
                     [](DownloadFaults& t) {
                       t.startServer({{kIntermediateCrl, std::string("/silent") + kIntermediateCrl}});
                     },
                     crlDownloadBegun, 11,
                     {kNoRuntime, kBeginInstaller, "Download success", "Download success", kBeginIntermediateCrl,
                      "Download cancelled"}},
        // The runtime installer runs: the signal is passed on to it, and its
        // status is the bootstrapper's.
        Interruption{"SigtermWhileTheRuntimeInstallerRuns", SIGTERM, serveWaitingInstaller, installerWaiting, 143,
                     {kNoRuntime, kVerified, "Launching subprocess", "Subprocess Runtime Installer failed (143)"}}),
    [](const ::testing::TestParamInfo<Interruption>& info) { return std::string(info.param.name); });

}  // namespace

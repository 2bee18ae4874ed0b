/*
 * Tests the alert both ways it can appear. With a display, a hook catches the message box as it
 * shows, records its texts and buttons through inspect, and presses a button or key so that
 * runAlert returns. Without a display, a probe program is spawned with the display variables
 * removed, and its standard error is compared with the console layout that consoleAlertText
 * produces.
 */
#include "platform/alert.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>
#include <cstring>
#include <string>
#include <vector>

#include "gui_test_support.h"
#include "platform/application.h"

extern char** environ;

namespace {

// Filter for whenWidgetAppears: it gives non-null only for a QMessageBox, which is what inspect's
// unchecked cast relies on.
QWidget* messageBox(QWidget* w) { return qobject_cast<QMessageBox*>(w); }

struct Seen {
  std::string text, informative, title;
  Qt::TextFormat informativeFormat = Qt::AutoText;
  std::vector<std::string> captions;
  bool firstIsDefault = false;
};

// Reads back what runAlertWindow put into the box; the cast assumes w passed the messageBox
// filter.
Seen inspect(QWidget* w) {
  auto* box = static_cast<QMessageBox*>(w);
  Seen s;
  s.text = box->text().toStdString();
  s.informative = box->informativeText().toStdString();
  s.title = box->windowTitle().toStdString();
  if (auto* l = box->findChild<QLabel*>("qt_msgbox_informativelabel")) s.informativeFormat = l->textFormat();
  // Buttons in the order they were given (the button box may lay them out
  // in the desktop's order).
  for (int i = 0;; ++i) {
    // runAlertWindow names the buttons alertButton0, alertButton1, ... in caption order. The first
    // missing index ends the walk, so with captions {"OK", "Abbrechen"} the loop stops at i = 2.
    auto* b = box->findChild<QPushButton*>(QStringLiteral("alertButton%1").arg(i));
    if (!b) break;
    s.captions.push_back(b->text().toStdString());
    if (i == 0) s.firstIsDefault = box->defaultButton() == b;
  }
  return s;
}

// Clicking alertButton1, the second caption, gives 1000 + 1 = 1001. The headline is also the
// window title.
TEST(Alert, ShowsItsTextsAndAnswersWithThePressedButton) {
  Seen seen;
  platform::testing::whenWidgetAppears(messageBox, [&](QWidget* w) {
    seen = inspect(w);
    QTest::mouseClick(w->findChild<QPushButton*>("alertButton1"), Qt::LeftButton);
  });
  platform::AlertContent alert{"Install Sample", "Zeile eins\n<a href='https://x.test/'>kein Link</a>",
                               {"OK", "Abbrechen"}};
  EXPECT_EQ(platform::runAlert(alert), 1001);
  EXPECT_EQ(seen.text, "Install Sample");
  EXPECT_EQ(seen.title, "Install Sample");
  EXPECT_EQ(seen.informative, "Zeile eins\n<a href='https://x.test/'>kein Link</a>");
  // Markup in an alert is shown as it is, never as a link.
  EXPECT_EQ(seen.informativeFormat, Qt::PlainText);
  EXPECT_EQ(seen.captions, (std::vector<std::string>{"OK", "Abbrechen"}));
  EXPECT_TRUE(seen.firstIsDefault);
}

// Return presses the default button, which is the first, so the answer is 1000; with no captions
// the box shows a single OK. Escape also gives 1000, because the escape button is the first one,
// not the RejectRole one.
TEST(Alert, ReturnPressesTheFirstButtonAndNoButtonsMeansOK) {
  Seen seen;
  platform::testing::whenWidgetAppears(messageBox, [&](QWidget* w) {
    seen = inspect(w);
    QTest::keyClick(w, Qt::Key_Return);
  });
  EXPECT_EQ(platform::runAlert({"Brenmoor Vantor", "text", {}}), 1000);
  EXPECT_EQ(seen.captions, (std::vector<std::string>{"OK"}));

  platform::testing::whenWidgetAppears(messageBox, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
  EXPECT_EQ(platform::runAlert({"Brenmoor Vantor", "text", {"Aceptar", "Cancelar"}}), 1000);
}

TEST(ConsoleAlert, TextLayout) {
  struct Case {
    std::string title, text;
    std::vector<std::string> buttons;
    std::string expected;
  };
  const Case cases[] = {
      {"Install Sample", "line 1\nline 2", {"OK"}, "Install Sample\nline 1\nline 2\n[OK]\n"},
      {"T", "ends with LF\n", {"A", "B"}, "T\nends with LF\n[A] [B]\n"},
      {"T", "", {}, "T\n[OK]\n"},
  };
  // The layout the cases trace is the title, then the text with a newline added only when it lacks
  // one, then the captions in brackets joined by spaces. An empty text adds no line, and no
  // captions become [OK].
  for (const auto& c : cases) EXPECT_EQ(platform::consoleAlertText(c.title, c.text, c.buttons), c.expected);
}

struct ChildOutput {
  int status = -1;
  std::string out, err;
};

// Reads until end of file, which comes only once every write end is closed: the parent's ends by
// runProbeWithoutDisplay, the child's at its exit. A read error ends the loop with what was read
// so far.
std::string readAll(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
  return s;
}

// Runs the probe with the environment minus every display variable.
ChildOutput runProbeWithoutDisplay(const std::vector<std::string>& args) {
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
        entry.rfind("QT_QPA_PLATFORM=", 0) == 0)
      continue;
    envStrings.push_back(entry);
  }
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  // ALERT_PROBE is both the program spawned and its argv[0]; the given args follow it.
  std::vector<std::string> argStrings{ALERT_PROBE};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int outPipe[2], errPipe[2];
  // O_CLOEXEC keeps the pipes out of the child except for the ends dup2 places on descriptors 1
  // and 2, which do not carry the flag. A stray write end left open in the child would keep
  // readAll from ever seeing end of file.
  EXPECT_EQ(pipe2(outPipe, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, ALERT_PROBE, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  ChildOutput result;
  // When the spawn fails, status stays -1 and both texts stay empty.
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << ALERT_PROBE << ": " << std::strerror(rc);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    return result;
  }
  // The outputs are small; reading one after the other cannot block the child.
  result.err = readAll(errPipe[0]);
  result.out = readAll(outPipe[0]);
  ::close(outPipe[0]);
  ::close(errPipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // The exit status as a shell reports it: the exit code, or 128 plus the signal number.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

TEST(ConsoleAlert, WithoutADisplayTheAlertGoesToStandardErrorAndAnswersOK) {
  // The arguments are the headline, the informative text, then the captions.
  ChildOutput r = runProbeWithoutDisplay(
      {"Brenmoor Vantor", "Esta aplicación requiere\nuna versión", "Aceptar", "Cancelar"});
  EXPECT_EQ(r.status, 0) << r.err;  // runAlert answered 1000, the interface file had no widgets
  EXPECT_EQ(r.err, "Brenmoor Vantor\nEsta aplicación requiere\nuna versión\n[Aceptar] [Cancelar]\n");
  EXPECT_EQ(r.out, "");

  // With no captions the console shows [OK], and markup passes through unchanged.
  ChildOutput plain = runProbeWithoutDisplay({"Install Sample", "<a href='u'>t</a>"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err, "Install Sample\n<a href='u'>t</a>\n[OK]\n");
  EXPECT_EQ(plain.out, "");
}

}  // namespace

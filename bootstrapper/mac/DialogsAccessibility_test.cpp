// The alert and the error dialog as assistive technology and the eye meet
// them, on Qt's offscreen platform (real widgets): every control read
// through Qt's accessibility interface has a name and a description made of
// the catalogue's texts, and the alerts show the catalogue's messages with
// the lines they were written with (counted on the laid-out label, for every
// language).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextLayout>
#include <QTextOption>
#include <string>
#include <vector>

#include "Dialogs.h"
#include "ErrorDialogController.h"
#include "LanguageChoice.h"
#include "VantorDeployment.h"
#include "embeddedmessages.h"
#include "gui_test_support.h"
#include "platform/application.h"
#include "platform/run_loop.h"

namespace {

std::string catalogue(int record, int id) { return wchartoNSString(allMessages[record].messages[id]); }

// The lines `label` lays its text out in at its present width, wrapping as a
// label with word wrap does.
int shownLines(const QLabel& label, int width) {
  int lines = 0;
  for (const QString& paragraph : label.text().split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      ++lines;
    }
    layout.endLayout();
  }
  return lines;
}

using Read = platform::testing::AccessibleRead;
using platform::testing::readAccessibleControls;
const auto control = platform::testing::accessibleControl;

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(platform::Application::sharedApplication().hasDisplay()); }
};

struct AlertSeen {
  bool shown = false;
  int lines = 0, narrowLines = 0;
  std::vector<Read> controls;
};

// Shows the alert as the bootstrapper does and looks at it before pressing OK.
AlertSeen showAlert(const std::string& message) {
  AlertSeen seen;
  platform::testing::whenWidgetAppears(
      [](QWidget* w) -> QWidget* { return qobject_cast<QMessageBox*>(w); },
      [&seen](QWidget* w) {
        seen.shown = true;
        if (auto* label = w->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
          seen.lines = shownLines(*label, label->contentsRect().width());
          seen.narrowLines = shownLines(*label, 250);
        }
        seen.controls = readAccessibleControls(w);
        if (auto* ok = w->findChild<QPushButton*>(QStringLiteral("alertButton0"))) ok->click();
      });
  dialogs::okAlert(message, "Install Sample");
  return seen;
}

TEST_F(Dialogs, AlertsKeepTheLinesTheirMessagesWereWrittenWith) {
  for (int record = 0; record < kLanguageRecordCount; ++record) {
    for (int id : {kMsgRuntimeNotFound, kMsgSomethingWentWrong, kMsgValidationFailed}) {
      const std::string message = catalogue(record, id);
      const int written = 1 + static_cast<int>(std::count(message.begin(), message.end(), '\n'));
      const AlertSeen seen = showAlert(message);
      ASSERT_TRUE(seen.shown) << allMessages[record].languageCode << " " << id;
      EXPECT_EQ(seen.lines, written) << "record " << record << " message " << id << ":\n" << message;
      // The count does see wrapping: the width of a plain message box breaks
      // these lines.
      EXPECT_GT(seen.narrowLines, written) << "record " << record << " message " << id;
    }
  }
}

TEST_F(Dialogs, TheAlertIsReadAsItsHeadlineTextAndButton) {
  const std::string message = catalogue(5, kMsgRuntimeNotFound);  // Japanese
  const std::string ok = catalogue(kFallbackLanguageIndex, kMsgOK);
  const AlertSeen seen = showAlert(message);
  ASSERT_TRUE(seen.shown);
  for (const auto& c : seen.controls) {
    EXPECT_FALSE(c.name.empty()) << c.objectName;
    EXPECT_FALSE(c.description.empty()) << c.objectName;
  }
  ASSERT_FALSE(seen.controls.empty());
  EXPECT_EQ(seen.controls.front().name, "Install Sample") << "the alert window";
  EXPECT_EQ(seen.controls.front().description, message);
  const Read* text = control(seen.controls, "qt_msgbox_informativelabel");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->name, message);
  EXPECT_EQ(text->description, "Install Sample");
  const Read* button = control(seen.controls, "alertButton0");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->name, ok) << "the process chose no language: the fallback's OK";
  EXPECT_EQ(button->description, "Install Sample");
}

TEST_F(Dialogs, TheErrorDialogIsReadAsItsTextItsLinkAndItsButton) {
  ErrorDialogController controller("ErrorDialog");
  platform::Window* window = controller.window();
  ASSERT_NE(window, nullptr);
  const std::string message = catalogue(1, kMsgUpdateNotAvailable);
  controller.setMessage(message, "OK", "Install Sample");
  window->makeKeyAndOrderFront();
  QWidget* top = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == QLatin1String("ErrorDialog")) top = w;
  ASSERT_NE(top, nullptr);
  const std::vector<Read> controls = readAccessibleControls(top);
  for (const auto& c : controls) {
    EXPECT_FALSE(c.name.empty()) << c.objectName;
    EXPECT_FALSE(c.description.empty()) << c.objectName;
  }
  const std::string shown =
      "This application requires an update to Brenmoor Vantor that is not available for your system. "
      "Please view the system requirements for Brenmoor Vantor and update your system accordingly.";
  ASSERT_FALSE(controls.empty());
  EXPECT_EQ(controls.front().name, "Install Sample");
  EXPECT_EQ(controls.front().description, shown);
  const Read* text = control(controls, "textView");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->name, shown);
  EXPECT_EQ(text->description, "system requirements: " VANTOR_SYSTEM_REQUIREMENTS_PAGE);
  const Read* ok = control(controls, "okButton");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->name, "OK");
  EXPECT_EQ(ok->description, "Install Sample");

  // Without a link the text view's description is the dialog's title.
  controller.setMessage(catalogue(0, kMsgUpdateNotAllowed), "OK", "Install Sample");
  const std::vector<Read> plain = readAccessibleControls(top);
  const Read* plainText = control(plain, "textView");
  ASSERT_NE(plainText, nullptr);
  EXPECT_EQ(plainText->name, catalogue(0, kMsgUpdateNotAllowed));
  EXPECT_EQ(plainText->description, "Install Sample");
  window->close();
}

}  // namespace

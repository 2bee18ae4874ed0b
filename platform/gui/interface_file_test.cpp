/*
 * Tests the interface-file loader against the "WidgetGallery" form on the offscreen Qt platform.
 * Each test loads its own copy through Loaded and reaches the Qt widgets behind the platform
 * outlets via QtWindow::widget and findChild. It then drives them with QTest clicks and keys and
 * checks what the platform objects report. OpenedLinks stands in for the desktop's https handler
 * so that link activations can be counted. The last test registers a hand-written loader and
 * checks what it owns and the order in which that is destroyed.
 */
#include "platform/interface_file.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest/QTest>

#include "platform/application.h"
#include "widgets_qt.h"

namespace {

using platform::InterfaceFile;

// Every instance calls loadInterfaceFile, so two Loaded objects hold separate widget trees that
// the tests can compare or change independently.
struct Loaded {
  std::unique_ptr<InterfaceFile> file = platform::loadInterfaceFile("WidgetGallery");
  // The unchecked static_cast relies on the window having been made by the Qt module.
  QWidget* top() const { return static_cast<platform::qt::QtWindow*>(file->window())->widget(); }
  template <typename W>
  W* widget(const char* name) const { return top()->findChild<W*>(QString::fromLatin1(name)); }
};

TEST(InterfaceFile, ExposesEveryNamedWidgetByKind) {
  // Asserted first, since every outlet check below needs widgets that exist only when the
  // application has a display.
  ASSERT_TRUE(platform::Application::sharedApplication().hasDisplay());
  Loaded g;
  ASSERT_NE(g.file, nullptr);
  EXPECT_EQ(g.file->name(), "WidgetGallery");
  ASSERT_NE(g.file->window(), nullptr);
  EXPECT_EQ(g.file->window(), g.file->windowNamed("WidgetGallery"));
  EXPECT_EQ(g.file->window()->title(), "Gallery");
  EXPECT_FALSE(g.file->window()->isVisible());

  EXPECT_NE(g.file->button("pushButton"), nullptr);
  EXPECT_NE(g.file->button("checkBox"), nullptr);
  EXPECT_NE(g.file->textField("label"), nullptr);
  EXPECT_NE(g.file->textField("lineEdit"), nullptr);
  EXPECT_NE(g.file->textView("browser"), nullptr);
  EXPECT_NE(g.file->progressIndicator("progress"), nullptr);
  // Wrong kind, container widgets and unknown names give no outlet.
  EXPECT_EQ(g.file->button("label"), nullptr);
  EXPECT_EQ(g.file->textView("lineEdit"), nullptr);
  EXPECT_EQ(g.file->windowNamed("group"), nullptr);
  EXPECT_EQ(g.file->button("nosuch"), nullptr);
  // Names come back sorted and include the window's own name; the "group" container is left out.
  EXPECT_EQ(g.file->outletNames(),
            (std::vector<std::string>{"WidgetGallery", "browser", "checkBox", "label", "lineEdit", "progress",
                                      "pushButton"}));
}

TEST(InterfaceFile, EachLoadBuildsNewWidgets) {
  Loaded a, b;
  EXPECT_NE(a.top(), b.top());
  // Changing one copy's title must leave the other copy's title as the form set it.
  a.file->window()->setTitle("changed");
  EXPECT_EQ(b.file->window()->title(), "Gallery");
}

TEST(InterfaceFile, UnknownNameLoadsNothing) {
  EXPECT_FALSE(platform::hasInterfaceFile("NoSuchInterface"));
  EXPECT_EQ(platform::loadInterfaceFile("NoSuchInterface"), nullptr);
  EXPECT_TRUE(platform::hasInterfaceFile("WidgetGallery"));
}

TEST(InterfaceFile, WindowShowAndHide) {
  Loaded g;
  g.file->window()->makeKeyAndOrderFront();
  EXPECT_TRUE(g.file->window()->isVisible());
  EXPECT_TRUE(g.top()->isVisible());
  g.file->window()->close();
  EXPECT_FALSE(g.file->window()->isVisible());
}

TEST(InterfaceFile, ButtonRunsItsCurrentActionOnARealClick) {
  Loaded g;
  platform::Button* button = g.file->button("pushButton");
  int first = 0, second = 0;
  // A later setAction replaces this one, so each click runs only the action set most recently.
  button->setAction([&] { ++first; });
  auto* push = g.widget<QPushButton>("pushButton");
  QTest::mouseClick(push, Qt::LeftButton);
  EXPECT_EQ(first, 1);

  button->setAction([&] { ++second; });
  QTest::mouseClick(push, Qt::LeftButton);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);

  // A disabled QPushButton ignores the mouse, so the click below must not run the second action.
  button->setEnabled(false);
  EXPECT_FALSE(button->isEnabled());
  QTest::mouseClick(push, Qt::LeftButton);
  EXPECT_EQ(second, 1);

  // Non-ASCII UTF-8 must come back unchanged from both the Qt widget and the platform button.
  button->setTitle("Über");
  EXPECT_EQ(push->text().toStdString(), "Über");
  EXPECT_EQ(button->title(), "Über");
}

TEST(InterfaceFile, ActionMayReplaceItself) {
  Loaded g;
  platform::Button* button = g.file->button("checkBox");
  std::vector<int> calls;
  // The action replaces itself while it runs: the first Space records 1 and installs the second
  // action, and the second Space records only 2.
  button->setAction([&] {
    calls.push_back(1);
    button->setAction([&] { calls.push_back(2); });
  });
  auto* box = g.widget<QCheckBox>("checkBox");
  // Space toggles a check box through the keyboard, as a user would.
  QTest::keyClick(box, Qt::Key_Space);
  QTest::keyClick(box, Qt::Key_Space);
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

TEST(InterfaceFile, TextFieldsShowTheirStringAsGiven) {
  Loaded g;
  platform::TextField* label = g.file->textField("label");
  EXPECT_EQ(label->stringValue(), "label text");
  // Markup-like text must stay literal, which the PlainText format below guarantees.
  label->setStringValue("<b>Bitte warten.</b>");
  EXPECT_EQ(g.widget<QLabel>("label")->text().toStdString(), "<b>Bitte warten.</b>");
  EXPECT_EQ(g.widget<QLabel>("label")->textFormat(), Qt::PlainText);

  platform::TextField* edit = g.file->textField("lineEdit");
  edit->setStringValue("正在安装 Sample");
  EXPECT_EQ(edit->stringValue(), "正在安装 Sample");
  EXPECT_EQ(g.widget<QLineEdit>("lineEdit")->text(), QStringLiteral("正在安装 Sample"));
}

TEST(InterfaceFile, ProgressIndicatorMapsItsRangeOntoTheBar) {
  Loaded g;
  platform::ProgressIndicator* p = g.file->progressIndicator("progress");
  auto* bar = g.widget<QProgressBar>("progress");
  p->setRange(0, 100);
  p->setDoubleValue(42.5);
  EXPECT_DOUBLE_EQ(p->doubleValue(), 42.5);
  // The value is mapped onto whatever integer span the bar uses: with range 0..100, 42.5 gives
  // 425/1000 of that span (for example 425 on a 0..1000 bar).
  EXPECT_EQ(bar->value() - bar->minimum(), (bar->maximum() - bar->minimum()) * 425 / 1000);
  // Values outside the range are clamped to the bar's ends, 150 to the maximum and -3 to the
  // minimum.
  p->setDoubleValue(150);
  EXPECT_EQ(bar->value(), bar->maximum());
  p->setDoubleValue(-3);
  EXPECT_EQ(bar->value(), bar->minimum());
  // After the range becomes 10..20, the value 15 sits halfway, so the bar shows half of its span.
  p->setRange(10, 20);
  p->setDoubleValue(15);
  EXPECT_EQ(bar->value() - bar->minimum(), (bar->maximum() - bar->minimum()) / 2);
}

TEST(InterfaceFile, TextViewCarriesLinkFormatsAndReadsBackItsRuns) {
  Loaded g;
  platform::TextView* view = g.file->textView("browser");
  // The href contains & and quotes so that escaping is tested on the round trip through the
  // document's anchor.
  const platform::AttributedText text = {
      {"Bitte lesen Sie die ", std::nullopt},
      {"Systemvoraussetzungen", std::string("https://www.vantor.test/req?a=1&b='2'")},
      {" für Brenmoor Vantor.\nZweite Zeile", std::nullopt},
  };
  view->setAttributedText(text);
  // Reading back must give exactly the runs that were set, with each link kept separate from the
  // plain runs.
  EXPECT_EQ(view->attributedText(), text);

  auto* browser = g.widget<QTextBrowser>("browser");
  EXPECT_TRUE(browser->openExternalLinks());
  EXPECT_EQ(browser->toPlainText().toStdString(),
            "Bitte lesen Sie die Systemvoraussetzungen für Brenmoor Vantor.\nZweite Zeile");
  // Every fragment: the link one has anchor, blue and a single underline;
  // the others have none of them.
  const QColor blue = QGuiApplication::palette().color(QPalette::Link);
  int linkFragments = 0;
  for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      if (it.fragment().text() == QStringLiteral("Systemvoraussetzungen")) {
        ++linkFragments;
        EXPECT_TRUE(f.isAnchor());
        EXPECT_EQ(f.anchorHref().toStdString(), "https://www.vantor.test/req?a=1&b='2'");
        EXPECT_EQ(f.foreground().color(), blue);
        EXPECT_EQ(f.underlineStyle(), QTextCharFormat::SingleUnderline);
      } else {
        EXPECT_FALSE(f.isAnchor()) << it.fragment().text().toStdString();
        EXPECT_EQ(f.underlineStyle(), QTextCharFormat::NoUnderline);
        EXPECT_FALSE(f.hasProperty(QTextFormat::ForegroundBrush));
      }
    }
  }
  EXPECT_EQ(linkFragments, 1);
  // On this platform the palette's link colour is plain blue, which fixes the colour checked
  // above.
  EXPECT_EQ(blue, QColor(Qt::blue));

  // Replacing drops everything that was there, the link included.
  view->setAttributedText({{"plain", std::nullopt}});
  EXPECT_EQ(view->attributedText(), (platform::AttributedText{{"plain", std::nullopt}}));
  // An empty list clears the view entirely.
  view->setAttributedText({});
  EXPECT_TRUE(view->attributedText().empty());
  EXPECT_TRUE(browser->toPlainText().isEmpty());
}

}  // namespace

// Takes the addresses the desktop would open, in place of its handler.
class OpenedLinks : public QObject {
  Q_OBJECT
 public:
  // Installs this object for the https scheme, so opening a link calls open() and no browser is
  // started.
  OpenedLinks() {
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
  }
  // Removes the handler again so that it cannot outlive the object it calls.
  ~OpenedLinks() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
  std::vector<std::string> links;
 public slots:
  // Called by its name through the URL handler, so it has to stay a slot.
  void open(const QUrl& url) { links.push_back(url.toString().toStdString()); }
};

namespace {

// The keyboard in a dialog with a link: a click on the link opens it and
// leaves the keyboard with the default button (Return presses it, not the
// link again); Tab reaches the link, Return or Space on it opens it; Escape
// closes the dialog wherever the focus is.
TEST(InterfaceFile, TextViewLinksUnderTheKeyboard) {
  Loaded g;
  platform::TextView* view = g.file->textView("browser");
  view->setAttributedText({{"Please view the ", std::nullopt},
                           {"system requirements", std::string("https://www.vantor.test/req")},
                           {" first.", std::nullopt}});
  int pressed = 0;
  g.file->button("pushButton")->setAction([&] { ++pressed; });
  auto* dialog = qobject_cast<QDialog*>(g.top());
  ASSERT_NE(dialog, nullptr);
  auto* push = g.widget<QPushButton>("pushButton");
  // Makes Return inside the dialog press this button while the focus is on a control that does not
  // use Return itself.
  push->setDefault(true);
  auto* browser = g.widget<QTextBrowser>("browser");
  OpenedLinks opened;

  dialog->show();
  dialog->activateWindow();
  // Key and focus checks are only meaningful once the window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  push->setFocus();

  // A real click on the middle of the link.
  QTextCursor c(browser->document());
  // "Please view the " is 16 characters long, so position 20 lies inside the link text, which runs
  // from 16 to 35.
  c.setPosition(20);
  const QPoint onLink = browser->cursorRect(c).center();
  QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, onLink);
  // Lets any queued link opening be delivered before the count is checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(opened.links, std::vector<std::string>{"https://www.vantor.test/req"});
  EXPECT_EQ(QApplication::focusWidget(), push) << "a click must not take the keyboard to the link";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(pressed, 1) << "Return after the click presses the default button";
  EXPECT_EQ(opened.links.size(), 1u) << "and does not open the link again";

  // Tab from the field before it reaches the link; Return and Space open it.
  g.widget<QLineEdit>("lineEdit")->setFocus();
  // Relies on the form's tab order putting the browser right after the line edit.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), browser);
  EXPECT_EQ(browser->textCursor().selectedText().toStdString(), "system requirements");
  QTest::keyClick(browser, Qt::Key_Return);
  QTest::keyClick(browser, Qt::Key_Space);
  QCoreApplication::processEvents();
  // Three links opened in total: one from the click, one from Return and one from Space.
  EXPECT_EQ(opened.links.size(), 3u);
  EXPECT_EQ(pressed, 1);

  // Escape closes the dialog with the focus on the link.
  QTest::keyClick(browser, Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());
}

TEST(InterfaceFile, TextViewMergesAdjacentRunsOfEqualAttributes) {
  Loaded g;
  platform::TextView* view = g.file->textView("browser");
  // The empty run carrying a link disappears, so "a" and "b" merge; "c" and "d" have the same href
  // and merge as well.
  view->setAttributedText({{"a", std::nullopt},
                           {"", std::string("https://x.test/")},
                           {"b", std::nullopt},
                           {"c", std::string("https://y.test/")},
                           {"d", std::string("https://y.test/")}});
  EXPECT_EQ(view->attributedText(),
            (platform::AttributedText{{"ab", std::nullopt}, {"cd", std::string("https://y.test/")}}));
}

TEST(InterfaceFile, TextViewMarkedToFitGrowsWithItsText) {
  Loaded g;
  auto* browser = g.widget<QTextBrowser>("browser");
  browser->setMinimumWidth(300);
  // Marks the view to take its height from its content, as a form would mark it.
  browser->setProperty("fitsContentHeight", true);
  platform::TextView* view = g.file->textView("browser");
  view->setAttributedText({{"one line", std::nullopt}});
  const int oneLine = browser->minimumHeight();
  std::string tall;
  // Twelve numbered lines plus "last" make thirteen lines, so the height must grow by more than
  // ten line spacings while staying within 480 pixels.
  for (int i = 0; i < 12; ++i) tall += "line " + std::to_string(i) + "\n";
  view->setAttributedText({{tall + "last", std::nullopt}});
  const int twelveLines = browser->minimumHeight();
  EXPECT_GT(oneLine, 0);
  EXPECT_GT(twelveLines, oneLine + 10 * browser->fontMetrics().lineSpacing());
  EXPECT_LE(twelveLines, 480);
  view->setAttributedText({{"short again", std::nullopt}});
  // Shrinking the text returns the view to exactly the one-line height.
  EXPECT_EQ(browser->minimumHeight(), oneLine);
}

// A main interface as a program writes it: objects of its own plus a form.
struct Tracker {
  Tracker(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
  // Records the name on destruction, so the test can see when and in what order the file frees its
  // objects.
  ~Tracker() { log->push_back(name); }
  std::vector<std::string>* log;
  std::string name;
};

struct Delegate : platform::ApplicationDelegate {
  void applicationDidFinishLaunching() override {}
};

TEST(InterfaceFile, HandWrittenLoaderOwnsItsObjectsAndMergedForms) {
  std::vector<std::string> destroyed;
  // The loader captures destroyed by reference; it runs only inside loadInterfaceFile below, while
  // destroyed still exists.
  platform::registerInterfaceFile("CompositeSample", [&destroyed] {
    auto file = std::make_unique<InterfaceFile>();
    file->adopt(std::make_unique<Tracker>(&destroyed, "first"));
    // Merging takes over the gallery's window and outlets, which the checks below read through the
    // composite file.
    file->merge(platform::loadInterfaceFile("WidgetGallery"));
    auto* d = file->adopt(std::make_unique<Delegate>());
    // The delegate pointer comes from adopt, so the file owns the delegate it hands out.
    file->setApplicationDelegate(d);
    file->adopt(std::make_unique<Tracker>(&destroyed, "last"));
    return file;
  });
  auto file = platform::loadInterfaceFile("CompositeSample");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->name(), "CompositeSample");
  EXPECT_NE(file->applicationDelegate(), nullptr);
  ASSERT_NE(file->window(), nullptr);
  EXPECT_EQ(file->window()->title(), "Gallery");
  EXPECT_NE(file->button("pushButton"), nullptr);
  EXPECT_NE(file->progressIndicator("progress"), nullptr);
  file.reset();
  // Adopted objects are destroyed in the reverse order of adoption, "last" before "first".
  EXPECT_EQ(destroyed, (std::vector<std::string>{"last", "first"}));
}

}  // namespace

#include "interface_file_test.moc"

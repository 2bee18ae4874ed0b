#include "module_parts.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <vector>

#include "widgets_qt.h"

namespace platform::gui {

namespace {

// The width the error dialog's text has; the alert's text is at least as
// wide, so both kinds of message look alike.
constexpr int kInformativeWidth = 520;
// What the message box keeps around its text on a screen (frame, margins).
constexpr int kScreenMargin = 120;

// Wide enough for the text's longest line, so the lines a message was
// written with are the lines shown (a message box would otherwise wrap at
// about 250 pixels and break "...cannot be found." or a Japanese sentence in
// two); never wider than the screen allows, where wrapping is the lesser
// evil.
int informativeWidth(const QLabel& label) {
  const QFontMetrics metrics(label.font());
  int longest = 0;
  for (const QString& line : label.text().split(QLatin1Char('\n')))
    longest = std::max(longest, metrics.horizontalAdvance(line));
  // A pixel or two of rounding between measuring and laying out.
  int width = std::max(kInformativeWidth, longest + 4);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    width = std::min(width, std::max(kInformativeWidth, screen->availableGeometry().width() - kScreenMargin));
  return width;
}

}  // namespace

int runAlertWindow(const AlertContent& alert) {
  const std::vector<std::string>& captions = alert.buttons;

  QMessageBox box;
  box.setObjectName(QStringLiteral("Alert"));
  // Window managers show a title bar; the headline doubles as its title.
  box.setWindowTitle(qt::toQString(alert.messageText));
  box.setIcon(QMessageBox::NoIcon);
  box.setTextFormat(Qt::PlainText);
  box.setText(qt::toQString(alert.messageText));
  box.setInformativeText(qt::toQString(alert.informativeText));
  // Both texts are shown as given: an address or a "<a href=...>" in an
  // alert's text is plain text, not a link (only the error dialog has links).
  const QString headlineText = qt::toQString(alert.messageText);
  const QString informativeText = qt::toQString(alert.informativeText);
  // A screen reader reads the alert as headline and text, each control by
  // the texts it shows, with the headline as what it belongs to.
  box.setAccessibleName(headlineText);
  box.setAccessibleDescription(informativeText);
  if (auto* headline = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    headline->setAccessibleName(headlineText);
    headline->setAccessibleDescription(informativeText);
  }
  if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    informative->setTextFormat(Qt::PlainText);
    informative->setMinimumWidth(informativeWidth(*informative));
    informative->setAccessibleName(informativeText);
    informative->setAccessibleDescription(headlineText);
  }

  std::vector<QAbstractButton*> buttons;
  for (std::size_t i = 0; i < captions.size(); ++i) {
    auto role = i == 0 ? QMessageBox::AcceptRole : i == 1 ? QMessageBox::RejectRole : QMessageBox::ActionRole;
    QPushButton* b = box.addButton(qt::toQString(captions[i]), role);
    b->setObjectName(QStringLiteral("alertButton%1").arg(i));
    b->setAccessibleName(qt::toQString(captions[i]));
    b->setAccessibleDescription(headlineText);
    buttons.push_back(b);
  }
  box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
  box.setEscapeButton(buttons.front());

  box.exec();
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return 1000 + static_cast<int>(i);
  return 1000;
}

}  // namespace platform::gui

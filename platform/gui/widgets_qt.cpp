#include "widgets_qt.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QUrl>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
#include <memory>

namespace platform::qt {

// ---- Window

void QtWindow::setTitle(const std::string& title) {
  if (widget_) widget_->setWindowTitle(toQString(title));
}

std::string QtWindow::title() const { return widget_ ? toStdString(widget_->windowTitle()) : std::string(); }

void QtWindow::makeKeyAndOrderFront() {
  if (!widget_) return;
  widget_->show();
  widget_->raise();
  widget_->activateWindow();
}

// Hides rather than closes: the window can be shown again, as on the Mac, and
// a close would delete a window that has WA_DeleteOnClose.
void QtWindow::close() {
  if (widget_) widget_->hide();
}

bool QtWindow::isVisible() const { return widget_ && widget_->isVisible(); }

void QtWindow::setAccessibilityLabel(const std::string& name) {
  if (QWidget* w = widget_.data()) w->setAccessibleName(toQString(name));
}

void QtWindow::setAccessibilityHelp(const std::string& description) {
  if (QWidget* w = widget_.data()) w->setAccessibleDescription(toQString(description));
}

namespace {

// Turns the window manager's close request (a Close event) and Escape (which
// a dialog would answer with reject(), hiding itself) into a call of the
// action. The action runs after the event has been handled, so it may show
// a modal alert or end the process without running inside the toolkit's
// event delivery.
class CloseRequestFilter final : public QObject {
 public:
  CloseRequestFilter(QWidget* window, std::function<void()> action)
      : QObject(window), action_(std::make_shared<std::function<void()>>(std::move(action))) {
    window->installEventFilter(this);
  }
  void setAction(std::function<void()> action) { *action_ = std::move(action); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != parent()) return false;
    const bool closeRequest = event->type() == QEvent::Close;
    bool escape = false;
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
    }
    if (!closeRequest && !escape) return false;
    if (closeRequest) event->ignore();  // the window stays
    // Queued: the action may open a modal loop or exit.
    std::weak_ptr<std::function<void()>> weak = action_;
    QMetaObject::invokeMethod(
        this,
        [weak] {
          if (auto action = weak.lock(); action && *action) {
            auto run = *action;  // a copy: the action may replace itself
            run();
          }
        },
        Qt::QueuedConnection);
    return true;
  }

 private:
  std::shared_ptr<std::function<void()>> action_;
};

}  // namespace

void QtWindow::setCloseRequestAction(std::function<void()> action) {
  if (!widget_) return;
  if (!action) {
    delete closeFilter_.data();  // the toolkit's own handling again: the window hides
    return;
  }
  if (auto* filter = static_cast<CloseRequestFilter*>(closeFilter_.data()))
    filter->setAction(std::move(action));
  else
    closeFilter_ = new CloseRequestFilter(widget_, std::move(action));
}

// ---- Button

QtButton::QtButton(QAbstractButton* button)
    : button_(button), action_(std::make_shared<std::function<void()>>()) {
  std::weak_ptr<std::function<void()>> weak = action_;
  QObject::connect(button, &QAbstractButton::clicked, button, [weak] {
    if (auto action = weak.lock(); action && *action) {
      // Copy first: the action may replace itself.
      auto run = *action;
      run();
    }
  });
}

void QtButton::setTitle(const std::string& title) {
  if (button_) button_->setText(toQString(title));
}

std::string QtButton::title() const { return button_ ? toStdString(button_->text()) : std::string(); }

void QtButton::setEnabled(bool enabled) {
  if (button_) button_->setEnabled(enabled);
}

bool QtButton::isEnabled() const { return button_ && button_->isEnabled(); }

void QtButton::setAction(std::function<void()> action) { *action_ = std::move(action); }

void QtButton::setAccessibilityLabel(const std::string& name) {
  if (QWidget* w = button_.data()) w->setAccessibleName(toQString(name));
}

void QtButton::setAccessibilityHelp(const std::string& description) {
  if (QWidget* w = button_.data()) w->setAccessibleDescription(toQString(description));
}

// ---- TextField

QtTextField::QtTextField(QLabel* label) : label_(label) {
  // A text field shows its string as given; markup in it is not rendered.
  label->setTextFormat(Qt::PlainText);
}

void QtTextField::setStringValue(const std::string& text) {
  if (edit_) edit_->setText(toQString(text));
  if (label_) label_->setText(toQString(text));
}

std::string QtTextField::stringValue() const {
  if (edit_) return toStdString(edit_->text());
  if (label_) return toStdString(label_->text());
  return {};
}

QWidget* QtTextField::widget() const {
  if (edit_) return edit_.data();
  return label_.data();
}

void QtTextField::setAccessibilityLabel(const std::string& name) {
  if (QWidget* w = widget()) w->setAccessibleName(toQString(name));
}

void QtTextField::setAccessibilityHelp(const std::string& description) {
  if (QWidget* w = widget()) w->setAccessibleDescription(toQString(description));
}

// ---- TextView

namespace {

// The keyboard over a view's links, as in a dialog: the view is reached with
// Tab (Shift+Tab), which selects its first (last) link; Return, Enter or
// Space on the selected link opens it. A click on a link opens it without
// taking the keyboard away from the dialog's buttons, so Return after a
// click still presses the default button. Escape is left to the dialog.
class LinkKeyboard final : public QObject {
 public:
  explicit LinkKeyboard(QTextBrowser* view) : QObject(view), view_(view) {
    view->setFocusPolicy(Qt::TabFocus);
    view->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != view_) return false;
    if (event->type() == QEvent::FocusIn) {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
        selectLink(reason == Qt::TabFocusReason);
      return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool activates = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
    if (!activates || key->modifiers() & ~Qt::KeypadModifier) return false;
    const QTextCursor cursor = view_->textCursor();
    if (!cursor.hasSelection()) return false;  // the dialog's default button takes it
    QTextCursor inside(cursor);
    inside.setPosition(std::min(cursor.anchor(), cursor.position()) + 1);
    const QTextCharFormat format = inside.charFormat();
    if (!format.isAnchor()) return false;
    QDesktopServices::openUrl(QUrl(format.anchorHref()));
    return true;
  }

 private:
  // Selects the first (or last) link of the text; nothing when it has none.
  void selectLink(bool first) {
    QTextCursor found;
    const QTextDocument* doc = view_->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid() || !fragment.charFormat().isAnchor()) continue;
        QTextCursor c(view_->document());
        c.setPosition(fragment.position());
        c.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
        // Adjacent fragments of one link extend it.
        if (!found.isNull() && found.selectionEnd() == fragment.position() &&
            found.charFormat().anchorHref() == fragment.charFormat().anchorHref()) {
          found.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
          continue;
        }
        if (first && !found.isNull()) {
          view_->setTextCursor(found);
          return;
        }
        found = c;
      }
    }
    if (!found.isNull()) view_->setTextCursor(found);
  }

  QTextBrowser* view_;
};

}  // namespace

QtTextView::QtTextView(QTextEdit* edit) : edit_(edit) {
  // Links open with the desktop's handler for their address (QDesktopServices
  // behind QTextBrowser), which is what a user expects of a link in a dialog.
  if (auto* browser = qobject_cast<QTextBrowser*>(edit)) {
    browser->setOpenExternalLinks(true);
    new LinkKeyboard(browser);  // a child of the view, so it goes with it
  }
}

void QtTextView::setAttributedText(const AttributedText& text) {
  if (!edit_) return;
  QTextDocument* doc = edit_->document();
  doc->clear();
  QTextCursor cursor(doc);
  cursor.beginEditBlock();
  const QColor linkColor = QGuiApplication::palette().color(QPalette::Link);
  for (const auto& run : text) {
    QTextCharFormat format;
    if (run.link) {
      format.setAnchor(true);
      format.setAnchorHref(toQString(*run.link));
      format.setForeground(linkColor);
      format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    }
    cursor.insertText(toQString(run.text), format);
  }
  cursor.endEditBlock();
  edit_->moveCursor(QTextCursor::Start);
  if (edit_->property("fitsContentHeight").toBool()) fitContentHeight();
}

// A view marked with the dynamic property fitsContentHeight (set in Qt
// Designer) grows to show its whole text without scrolling, up to a limit, so
// a dialog is as tall as its message needs in every language.
void QtTextView::fitContentHeight() {
  constexpr int kMaxHeight = 480;
  const int frame = 2 * edit_->frameWidth();
  const int width = edit_->isVisible() ? edit_->viewport()->width() : std::max(edit_->width(), edit_->minimumWidth()) - frame;
  if (width <= 0) return;
  std::unique_ptr<QTextDocument> probe(edit_->document()->clone());
  probe->setTextWidth(width);
  const int height = static_cast<int>(std::ceil(probe->size().height())) + frame;
  edit_->setMinimumHeight(std::min(height, kMaxHeight));
}

void QtTextView::setAccessibilityLabel(const std::string& name) {
  if (QWidget* w = edit_.data()) w->setAccessibleName(toQString(name));
}

void QtTextView::setAccessibilityHelp(const std::string& description) {
  if (QWidget* w = edit_.data()) w->setAccessibleDescription(toQString(description));
}

AttributedText QtTextView::attributedText() const {
  AttributedText runs;
  if (!edit_) return runs;
  auto append = [&runs](const std::string& text, std::optional<std::string> link) {
    if (text.empty()) return;
    if (!runs.empty() && runs.back().link == link) {
      runs.back().text += text;
    } else {
      runs.push_back(TextRun{text, std::move(link)});
    }
  };
  const QTextDocument* doc = edit_->document();
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    if (block != doc->begin()) append("\n", std::nullopt);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const QTextCharFormat format = fragment.charFormat();
      std::optional<std::string> link;
      if (format.isAnchor()) link = toStdString(format.anchorHref());
      append(toStdString(fragment.text()), std::move(link));
    }
  }
  return runs;
}

// ---- ProgressIndicator

// QProgressBar counts in ints; the indicator's doubles are mapped onto a fixed
// fine scale so fractional progress still moves the bar.
constexpr int kProgressSteps = 10000;

QtProgressIndicator::QtProgressIndicator(QProgressBar* bar) : bar_(bar) {
  bar->setRange(0, kProgressSteps);
  show();
}

void QtProgressIndicator::setRange(double min, double max) {
  min_ = min;
  max_ = max;
  show();
}

void QtProgressIndicator::setDoubleValue(double value) {
  value_ = value;
  show();
}

// QProgressBar shows its busy animation when its range is empty.
void QtProgressIndicator::setIndeterminate(bool indeterminate) {
  indeterminate_ = indeterminate;
  if (bar_) bar_->setRange(0, indeterminate ? 0 : kProgressSteps);
  show();
}

void QtProgressIndicator::setHidden(bool hidden) {
  if (bar_) bar_->setHidden(hidden);
}

bool QtProgressIndicator::isHidden() const { return !bar_ || bar_->isHidden(); }

void QtProgressIndicator::setAccessibilityLabel(const std::string& name) {
  if (QWidget* w = bar_.data()) w->setAccessibleName(toQString(name));
}

void QtProgressIndicator::setAccessibilityHelp(const std::string& description) {
  if (QWidget* w = bar_.data()) w->setAccessibleDescription(toQString(description));
}

void QtProgressIndicator::show() {
  if (!bar_ || indeterminate_) return;
  double fraction = max_ > min_ ? (std::clamp(value_, min_, max_) - min_) / (max_ - min_) : 0.0;
  bar_->setValue(static_cast<int>(std::lround(fraction * kProgressSteps)));
}

}  // namespace platform::qt

// The layer's windows and controls over Qt widgets. Private to the GUI
// module, as every Qt type: the system's code sees platform/widgets.h.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <QTextEdit>
#include <QWidget>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/widgets.h"

namespace platform::qt {

// Passes the byte count explicitly, so the whole string is converted as UTF-8, including any
// embedded NUL bytes.
inline QString toQString(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string toStdString(const QString& s) { return s.toUtf8().toStdString(); }

// Holds its widget through a QPointer, so once the widget is destroyed every method does nothing
// or returns an empty title or false.
class QtWindow final : public Window {
 public:
  explicit QtWindow(QWidget* widget) : widget_(widget) {}
  void setTitle(const std::string& title) override;
  std::string title() const override;
  void makeKeyAndOrderFront() override;
  void close() override;
  bool isVisible() const override;
  void setAccessibilityLabel(const std::string& name) override;
  void setAccessibilityHelp(const std::string& description) override;
  // An empty action deletes the close filter; otherwise the action is swapped into the existing
  // filter or a new filter is made. The action runs queued, after the Close or Escape event has
  // been handled.
  void setCloseRequestAction(std::function<void()> action) override;
  QWidget* widget() const { return widget_; }

 private:
  QPointer<QWidget> widget_;
  // Filters the widget's close and Escape events while an action is set;
  // a child of the widget, so it goes with it.
  QPointer<QObject> closeFilter_;
};

// The clicked connection captures only a weak_ptr to action_, so a click after this wrapper is
// gone runs nothing.
class QtButton final : public Button {
 public:
  explicit QtButton(QAbstractButton* button);
  void setTitle(const std::string& title) override;
  std::string title() const override;
  void setEnabled(bool enabled) override;
  bool isEnabled() const override;
  void setAction(std::function<void()> action) override;
  void setAccessibilityLabel(const std::string& name) override;
  void setAccessibilityHelp(const std::string& description) override;
  QAbstractButton* widget() const { return button_; }

 private:
  QPointer<QAbstractButton> button_;
  // Shared with the signal connection so replacing the action needs no
  // reconnection and a destroyed wrapper leaves nothing dangling.
  std::shared_ptr<std::function<void()>> action_;
};

// Wraps either a line edit or a label, and the other pointer stays null; reads and writes go to
// whichever one is set.
class QtTextField final : public TextField {
 public:
  explicit QtTextField(QLineEdit* edit) : edit_(edit) {}
  explicit QtTextField(QLabel* label);
  void setStringValue(const std::string& text) override;
  std::string stringValue() const override;
  void setAccessibilityLabel(const std::string& name) override;
  void setAccessibilityHelp(const std::string& description) override;

 private:
  QWidget* widget() const;
  QPointer<QLineEdit> edit_;
  QPointer<QLabel> label_;
};

// attributedText merges adjacent fragments that have the same link and joins blocks with "\n", so
// it returns runs shaped like those given to setAttributedText.
class QtTextView final : public TextView {
 public:
  explicit QtTextView(QTextEdit* edit);
  void setAttributedText(const AttributedText& text) override;
  AttributedText attributedText() const override;
  void setAccessibilityLabel(const std::string& name) override;
  void setAccessibilityHelp(const std::string& description) override;
  QTextEdit* widget() const { return edit_; }

 private:
  // Lays out a clone of the document at the view's width and sets the minimum height to that
  // height plus both frames, capped at 480: a 200 px text with a 1 px frame gives 202.
  void fitContentHeight();
  QPointer<QTextEdit> edit_;
};

// Maps value onto 0..kProgressSteps: with the range 0..200 and value 50, the fraction is 0.25, so
// the bar shows 2500. While indeterminate, the bar's range is 0..0 and show() leaves its value
// alone.
class QtProgressIndicator final : public ProgressIndicator {
 public:
  explicit QtProgressIndicator(QProgressBar* bar);
  void setRange(double min, double max) override;
  void setDoubleValue(double value) override;
  // Returns the stored value unclamped, even when it lies outside the range.
  double doubleValue() const override { return value_; }
  void setIndeterminate(bool indeterminate) override;
  bool isIndeterminate() const override { return indeterminate_; }
  void setHidden(bool hidden) override;
  bool isHidden() const override;
  void setAccessibilityLabel(const std::string& name) override;
  void setAccessibilityHelp(const std::string& description) override;

 private:
  void show();
  QPointer<QProgressBar> bar_;
  double min_ = 0, max_ = 100, value_ = 0;
  bool indeterminate_ = false;
};

}  // namespace platform::qt

// Helpers shared by the platform layer's GUI tests (offscreen platform).
#pragma once

#include <QAccessible>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace platform::testing {

// Calls `act` with the first visible top-level widget that `match` accepts,
// once one appears; polls from the event loop so it works inside modal
// loops. Gives up after `timeout` (the test then fails on its own result).
inline void whenWidgetAppears(std::function<QWidget*(QWidget*)> match, std::function<void(QWidget*)> act,
                              std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  auto* timer = new QTimer(qApp);  // deletes itself below or with the application
  auto started = std::chrono::steady_clock::now();
  QObject::connect(timer, &QTimer::timeout, [=] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible()) continue;
      if (QWidget* target = match(w)) {
        timer->stop();
        timer->deleteLater();
        act(target);
        return;
      }
    }
    if (std::chrono::steady_clock::now() - started > timeout) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(10);
}

// What assistive technology reads of one control.
struct AccessibleRead {
  QAccessible::Role role{};
  std::string objectName, name, description;
};

// `top` and its visible buttons, bars and texts, read through Qt's
// accessibility interface the way a screen reader walks them (`top` first).
// A hidden control is not read: the message box's empty icon label, or a busy
// indicator while the length is known.
inline std::vector<AccessibleRead> readAccessibleControls(QWidget* top) {
  std::vector<AccessibleRead> controls;
  if (!top) return controls;
  std::vector<QAccessibleInterface*> todo{QAccessible::queryAccessibleInterface(top)};
  while (!todo.empty()) {
    QAccessibleInterface* a = todo.back();
    todo.pop_back();
    if (!a) continue;
    for (int i = 0; i < a->childCount(); ++i) todo.push_back(a->child(i));
    if (a->state().invisible) continue;
    const auto role = a->role();
    if (a->object() != top && role != QAccessible::PushButton && role != QAccessible::ProgressBar &&
        role != QAccessible::StaticText && role != QAccessible::EditableText)
      continue;
    controls.push_back({role, a->object() ? a->object()->objectName().toStdString() : std::string(),
                        a->text(QAccessible::Name).toStdString(), a->text(QAccessible::Description).toStdString()});
  }
  return controls;
}

// The control of `controls` with that object name, or null.
inline const AccessibleRead* accessibleControl(const std::vector<AccessibleRead>& controls,
                                               const std::string& objectName) {
  for (const auto& c : controls)
    if (c.objectName == objectName) return &c;
  return nullptr;
}

}  // namespace platform::testing

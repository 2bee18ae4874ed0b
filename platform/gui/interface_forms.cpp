/*
 * Wraps a loaded widget tree in the platform's widget objects. The tree goes to the InterfaceFile
 * first, then a window wrapper for its root, then one wrapper for each named descendant of a known
 * kind. Each wrapper is registered as an outlet under its object name. Buttons become QtButton,
 * line edits and labels both become QtTextField, text edits become QtTextView and progress bars
 * become QtProgressIndicator. Widgets of any other kind get no outlet.
 */
#include "interface_forms.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTextEdit>

namespace platform::qt {

// ---- Loading a form

void exposeWidgets(InterfaceFile& file, std::unique_ptr<QWidget> top) {
  QWidget* root = top.get();
  // The tree first, so it is destroyed after the wrappers adopted below.
  file.adopt(std::move(top));

  auto* window = file.adopt(std::make_unique<QtWindow>(root));
  file.setWindow(window);
  // A named root is also an outlet, reachable by name like any child.
  if (!root->objectName().isEmpty()) file.addOutlet(toStdString(root->objectName()), window);

  // findChildren searches all descendants, not only the direct children.
  for (QWidget* child : root->findChildren<QWidget*>()) {
    const QString name = child->objectName();
    // Unnamed widgets and the toolkit's own internals ("qt_...") are no outlets.
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
    const std::string key = toStdString(name);
    if (auto* b = qobject_cast<QAbstractButton*>(child)) {
      file.addOutlet(key, file.adopt(std::make_unique<QtButton>(b)));
    } else if (auto* e = qobject_cast<QLineEdit*>(child)) {
      file.addOutlet(key, file.adopt(std::make_unique<QtTextField>(e)));
    } else if (auto* l = qobject_cast<QLabel*>(child)) {
      file.addOutlet(key, file.adopt(std::make_unique<QtTextField>(l)));
    } else if (auto* t = qobject_cast<QTextEdit*>(child)) {
      file.addOutlet(key, file.adopt(std::make_unique<QtTextView>(t)));
    } else if (auto* p = qobject_cast<QProgressBar*>(child)) {
      file.addOutlet(key, file.adopt(std::make_unique<QtProgressIndicator>(p)));
    }
  }
}

}  // namespace platform::qt

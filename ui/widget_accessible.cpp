/*
 * Registers a factory that Qt asks for an accessible interface when it needs one for an object.
 * The factory answers for two window classes and for named, non-editable combo boxes; for the rest
 * it returns null, which leaves the choice to Qt's other factories.
 */
#include "ui/widget_accessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>

namespace korvex {

namespace {

/// A combo box named by its accessible name, its current text as its value.
class NamedComboBoxAccessible : public QAccessibleWidget {
public:
    explicit NamedComboBoxAccessible(QComboBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return box()->currentText();
        // The name comes from the base class, which reads the widget's accessible name.
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Compares the underlying objects, so the answer agrees with child() whichever interface
        // pointer is passed in.
        return child && child->object() == box()->view() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    // The action interface (QAccessibleWidget has it)
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    QString localizedActionDescription(const QString& name) const override {
        if (name == showMenuAction() || name == pressAction())
            return QStringLiteral("Open the list of choices");
        return {};
    }
    // Both actions toggle the list: either one closes it when it is already open. Unknown names
    // are ignored.
    void doAction(const QString& name) override {
        if (name != showMenuAction() && name != pressAction())
            return;
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* widgetFactory(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String("korvex::BusMonitorWindow") ||
        className == QLatin1String("korvex::ConnectorWindow"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    // Qt keeps the interface it is given for an object, so the accessible name has to be set
    // before the first query for the box to be handled here.
    if (className == QLatin1String("QComboBox") && !widget->accessibleName().isEmpty()) {
        auto* box = static_cast<QComboBox*>(widget);
        if (!box->isEditable())
            return new NamedComboBoxAccessible(box);
    }
    return nullptr;
}

} // namespace

void installWidgetAccessibility() {
    // The initializer of a function-local static runs once, so repeated calls do not register the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(widgetFactory);
        return true;
    }();
    (void)installed;
}

} // namespace korvex

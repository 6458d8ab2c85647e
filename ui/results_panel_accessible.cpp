/*
 * Presents the results panel to assistive technology as a pane with one child for each value. Qt
 * calls the factory when it needs an interface for a widget; the pane makes each child on first
 * request, registers it and keeps its id. The children hold no text or place of their own but read
 * both from the panel by index at each query, so they need no updating when a value changes.
 */
#include "ui/results_panel_accessible.h"

#include "ui/results_panel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <vector>

namespace korvex {

namespace {

/// One value of the panel, by its index in the panel's reading order.
class ValueAccessible : public QAccessibleInterface {
public:
    ValueAccessible(ResultsPanel* panel, int index)
        : m_panel(panel)
        , m_index(index) {}

    // m_panel turns null when the widget is destroyed, which makes a child that outlives it
    // invalid. The methods that read the panel test this first.
    bool isValid() const override { return m_panel && m_index < m_panel->valueCount(); }
    // A value is a painted cell and no QObject, so Qt cannot find its interface from an object: it
    // has to be registered by hand, and its window is the panel's.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        QAccessibleInterface* panel = parent();
        return panel ? panel->window() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return m_panel ? QAccessible::queryAccessibleInterface(m_panel.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (!isValid() || t != QAccessible::Name)
            return {};
        return valueName(m_panel->valueField(m_index), m_panel->valueText(m_index));
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid())
            return {};
        // The panel gives places in its own coordinates, while this interface reports screen
        // coordinates: a place at (100, 40) in a panel at (500, 300) is reported at (600, 340).
        const QRect place = m_panel->valueRect(m_index);
        return {m_panel->mapToGlobal(place.topLeft()), place.size()};
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        state.invisible = !isValid() || !m_panel->isVisible();
        return state;
    }
    int index() const { return m_index; }

private:
    QPointer<ResultsPanel> m_panel;
    int m_index;
};

/// The panel: a Pane of its values, each made when first asked for and kept with the panel.
class ResultsPanelAccessible : public QAccessibleWidget {
public:
    explicit ResultsPanelAccessible(ResultsPanel* panel)
        : QAccessibleWidget(panel, QAccessible::Pane) {}
    // Registered interfaces belong to Qt's accessibility cache. With no QObject whose end would
    // remove them, they are deleted here by id.
    ~ResultsPanelAccessible() override {
        for (const QAccessible::Id id : m_values) {
            if (id != 0)
                QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return panel()->valueCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Asked for while the panel is made, before its values were counted.
        if (m_values.size() < std::size_t(childCount()))
            m_values.resize(std::size_t(childCount()), 0);
        // A reference, so that the new id is stored in its slot and later requests for this index
        // get the same interface.
        QAccessible::Id& id = m_values[std::size_t(index)];
        if (id == 0)
            id = QAccessible::registerAccessibleInterface(new ValueAccessible(panel(), index));
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        auto* value = dynamic_cast<const ValueAccessible*>(child);
        // The cast rejects null and other kinds of interface, the parent test a value of another
        // panel.
        if (!value || child->parent() != this)
            return -1;
        return value->index();
    }
    // Goes the opposite way to ValueAccessible::rect, from screen to panel. A point on a heading,
    // a name or a gap has no child.
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = panel()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < childCount(); ++i) {
            if (panel()->valueRect(i).contains(local))
                return child(i);
        }
        return nullptr;
    }

private:
    ResultsPanel* panel() const { return static_cast<ResultsPanel*>(widget()); }

    mutable std::vector<QAccessible::Id> m_values; // 0: not made yet
};

// Null tells Qt that this factory does not serve the class, and it goes on looking elsewhere.
QAccessibleInterface* resultsPanelFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("korvex::ResultsPanel"))
        return nullptr;
    auto* panel = qobject_cast<ResultsPanel*>(object);
    return panel ? new ResultsPanelAccessible(panel) : nullptr;
}

} // namespace

void installResultsPanelAccessibility() {
    // The initialiser of a local static runs at the first call alone, so later panels install
    // nothing.
    static const bool installed = [] {
        QAccessible::installFactory(resultsPanelFactory);
        return true;
    }();
    (void)installed;
}

} // namespace korvex

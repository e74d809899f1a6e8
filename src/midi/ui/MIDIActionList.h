#pragma once

#include "design/AnimatedValue.h"
#include "design/M8Accessible.h"
#include "design/M8Control.h"
#include "design/M8LearnOutline.h"
#include "design/M8MIDILearnContext.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillo {

class LineText;
class MIDIEditorRouter;
class MIDIMappingStore;

// One editor action in the actions list: its name over the source learned for it ("—" when
// none). Takes clicks, the focus by Tab and Space or Return only while learning (role mappable
// or selected); outlined only while selected. Read as a button named by the action, valued by
// its source or "Not learned", pressable while learning. GUI thread.
class MIDIActionCell : public M8Control, public M8Accessible
{
public:
    static constexpr double kMinHeight = 32;

    MIDIActionCell(const QString &name, std::function<void()> select, QWidget *parent = nullptr);

    QString name() const { return m_name; }
    const std::optional<QString> &bound() const { return m_bound; }
    M8MIDILearnContext::Role role() const { return m_role; }
    void setState(const std::optional<QString> &bound, M8MIDILearnContext::Role role);
    // The bound line as shown.
    QString boundText() const;
    bool takesClicks() const;
    M8LearnOutline &learnOutline() { return m_outline; }

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleFallbackName() const override { return m_name; }
    QString accessibleValueText() const override;
    void addAccessibleStates(QAccessible::State &state) const override;
    bool accessiblePressable() const override { return takesClicks(); }
    void accessiblePress() override;

protected:
    QSize boundsSizeHint() const override;
    QSize boundsMinimumSizeHint() const override;
    void paintControl(QPainter &painter) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString m_name;
    std::function<void()> m_select;
    std::optional<QString> m_bound;
    M8MIDILearnContext::Role m_role = M8MIDILearnContext::Role::normal;
    M8LearnOutline m_outline;
};

// The hint and the grid of the editor actions MIDI can learn, in catalogue order, two columns;
// follows the store's bindings and the router's learn state. A click picks the action to learn
// while learning. Learn off, the hint is the list's Tab stop, which says what to do. GUI thread.
class MIDIActionList : public QWidget
{
public:
    MIDIActionList(MIDIMappingStore &store, MIDIEditorRouter &learn, QWidget *parent = nullptr);

    QString hintText() const;
    LineText *hintLine() const { return m_hint; }
    // The cell of an action control id ("action.editor.zoomIn"); null when unknown.
    MIDIActionCell *cell(const QString &controlID) const { return m_cells.value(controlID); }
    QList<MIDIActionCell *> cells() const;

private:
    void sync();

    MIDIMappingStore &m_store;
    MIDIEditorRouter &m_learn;
    LineText *m_hint;
    QHash<QString, MIDIActionCell *> m_cells;
    QList<QString> m_order;
};

} // namespace quillo

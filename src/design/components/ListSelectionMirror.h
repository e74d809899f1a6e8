#pragma once

#include <QItemSelection>
#include <QModelIndex>
#include <QObject>

#include <functional>
#include <optional>

class QAbstractItemView;

namespace quillo {

// Keeps a list's selection showing what its model chose (the row under the cursor, the chosen
// row, the ticked rows), so that a screen reader reads those rows as selected. A selection the
// mirror did not make is assistive technology choosing rows: `chosen` gets the rows it selected
// (the view's whole selection is there too, for a list of ticks) and the list shows the model's
// choice again afterwards. Installed on the view's selection
// model when made (after the view's setModel); mirror() after every change of the choice. A
// reset of the model mirrors by itself.
class ListSelectionMirror : public QObject
{
    Q_OBJECT

public:
    struct Marks {
        QItemSelection selected;
        // The current row to keep (none: no current row); unset leaves the current row alone.
        std::optional<QModelIndex> current;
    };
    using MarksSource = std::function<Marks()>;
    using Chosen = std::function<void(const QItemSelection &selected)>;

    // `view` must have its model set; the mirror is a child of the view.
    ListSelectionMirror(QAbstractItemView &view, MarksSource marks, Chosen chosen);

    // Shows the model's choice in the list's selection and current row.
    void mirror();
    // Keeps a current row only while the list holds the focus or nothing of its window does:
    // assistive technology reads a list's current row as focused, beside the widget that has it.
    void setCurrentFollowsFocus(bool follows);
    bool isMirroring() const { return m_mirroring; }

    // One row, also the current one, or none.
    static Marks row(const QModelIndex &index);
    // For a list of one chosen row: `chosen` gets the first row a reader selected; a selection
    // that only takes rows away chooses nothing.
    static Chosen firstRow(std::function<void(const QModelIndex &index)> chosen);

private:
    QAbstractItemView &m_view;
    MarksSource m_marks;
    Chosen m_chosen;
    bool m_mirroring = false;
    bool m_currentFollowsFocus = false;
};

} // namespace quillo

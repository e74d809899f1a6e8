#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QVBoxLayout;

namespace quillo {

class BackupCardPanel;
class LineText;
class M8Badge;
class M8StatusBadge;
class M8TextField;
class SDCardIcon;

// The card panel's header box: the card symbol with its freshness signal, the display name
// (the set's label, else the volume name) with its in-place label editor, the status badge,
// the volume-name line of a labelled card and the LCD details. GUI thread.
class BackupCardHeader : public QWidget
{
public:
    explicit BackupCardHeader(BackupCardPanel &panel);

    bool isEditingLabel() const { return m_editing; }
    QString labelDraft() const { return m_draft; }
    // Opens the editor with the stored label (empty when there is none).
    void beginLabelEdit();
    // Stores the cleaned draft as the label (blank removes it) and closes the editor.
    void saveLabel();
    // Closes the editor; the stored label and the draft stay.
    void cancelLabelEdit();
    M8TextField *labelField() const { return m_field; }

    QString displayName() const;
    QString statusText() const;
    // Label and value of each detail row, in order.
    QList<QPair<QString, QString>> detailRows() const { return m_rows; }

    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Each fills its widgets in, building them anew only when their rows change: the name row
    // when the editor opens or closes or the badge changes kind, the details when a row comes
    // or goes.
    void updateNameRow();
    void buildNameRow(bool deviceStatus);
    // The status badge for the device's state, or the connection badge, in place of the other.
    void swapBadge(bool deviceStatus);
    void updateDetails();
    void buildDetails();
    // Ends the label's edit (`ended` runs once it is over); the focus, where it was in the edit,
    // goes back to Edit label.
    void endLabelEdit(const std::function<void()> &ended = {});
    // The name line's spoken name: the card's facts and status.
    void updateSummary();

    BackupCardPanel &m_panel;
    bool m_editing = false;
    QString m_draft;
    SDCardIcon *m_icon = nullptr;
    QHBoxLayout *m_nameRow = nullptr;
    M8TextField *m_field = nullptr;
    QWidget *m_save = nullptr;
    QWidget *m_edit = nullptr;
    LineText *m_name = nullptr;
    M8StatusBadge *m_statusBadge = nullptr;
    M8Badge *m_connectionBadge = nullptr;
    bool m_nameRowEditing = false;
    LineText *m_volumeLine = nullptr;
    QVBoxLayout *m_details = nullptr;
    // The value widget of each detail row: a LineText or a WrappedText.
    QList<QWidget *> m_values;
    QList<QPair<QString, QString>> m_rows;
    QString m_status;
    // The status as the summary says it: the card's state, else its freshness.
    QString m_spokenStatus;
};

} // namespace quillo

#pragma once

#include <QDialog>

class QListWidget;

namespace quillo {

class EditQueueViewModel;
class LineText;
class M8GhostButton;

// The sheet that lists one card's pending edits of one backup set, with Close. Window-modal over
// its parent. GUI thread.
class PendingEditsSheet : public QDialog
{
    Q_OBJECT

public:
    explicit PendingEditsSheet(EditQueueViewModel &vm, QWidget *parent = nullptr);

    EditQueueViewModel &model() const { return m_vm; }
    QListWidget *list() const { return m_list; }
    M8GhostButton *closeButton() const { return m_close; }
    QString statusText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    EditQueueViewModel &m_vm;
    LineText *m_status;
    QListWidget *m_list;
    M8GhostButton *m_close;
};

} // namespace quillo

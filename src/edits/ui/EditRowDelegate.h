#pragma once

#include "edits/ui/PendingEditsSheetTexts.h"

#include <QList>
#include <QRectF>
#include <QStyledItemDelegate>
#include <QUuid>

namespace quillo {

class EditQueueListModel;

// Draws one edit of the pending-edits sheet: the selection box, the REPLACE or + NEW badge, the
// source, target and songs, and the status column; its buttons are hit-tested here. GUI thread.
class EditRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum class Action { toggleSelection, keepCopy, saveAsNew, rename, retry, moreSongs };

    struct Button {
        Action action;
        QRectF rect;
        QString title;
        bool enabled = true;
        QString tooltip;
    };

    // Where the parts of a row lie for a row rectangle.
    struct Geometry {
        QRectF box;
        QRectF badge;
        QRectF details;
        QRectF status;
        QList<Button> buttons;
        int height = 0;
    };

    explicit EditRowDelegate(EditQueueListModel &model, QObject *parent = nullptr);

    Geometry geometry(int row, const QRect &rect) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

Q_SIGNALS:
    void triggered(quillo::EditRowDelegate::Action action, const QUuid &id);

private:
    EditQueueListModel &m_model;
};

} // namespace quillo

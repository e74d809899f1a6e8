#pragma once

#include "browse/ui/PendingEditRowsModel.h"

#include <QRectF>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace quillo {

// Paints the lines of the pending-edits list: a selection bar, the play/stop button of a staged
// audio file (a 32 wide gap without one), target over source and version (or the file it was
// made from), then the origin, kind and state badges and the date. Reports clicks on the line
// and on the button, shows the button's and the FAILED badge's tooltips. GUI thread.
class PendingEditRowView : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr double kBarWidth = 2;
    static constexpr double kSpacing = 8;
    static constexpr double kPlaySide = 32;
    static constexpr double kTrailingPadding = 14;
    static constexpr double kVerticalPadding = 6;
    static constexpr double kDateWidth = 118;
    static constexpr double kLineGap = 2;

    // What one line shows, decided from its item.
    struct Content {
        bool hasPlay = false;
        QString playLabel; // the button's tooltip and spoken name
        QString firstLine;
        QString secondLine;
        QStringList badges; // origin (only with a file from outside the backup), kind, state
        bool failed = false;
        QString date;
    };

    // Where the parts of a line lie.
    struct Geometry {
        QRectF bar;
        QRectF play;
        QRectF text;
        QList<QRectF> badges; // in the order of Content::badges
        QRectF date;
    };

    // Becomes `view`'s delegate over `model`'s items and follows the pointer; owned by the view.
    PendingEditRowView(QAbstractItemView *view, const PendingEditRowsModel *model);

    // Whether a staged file at `stagedURL` of a line with `target` can be played: a target with
    // an audio extension (any case) and a staged file.
    static bool hasPlayControl(const QString &target, const std::optional<QString> &stagedURL);
    static Content content(const PendingEditRowsModel::Item &item);
    Geometry geometry(const QRectF &rect, const Content &content) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

Q_SIGNALS:
    // A click on the line outside the play/stop button.
    void rowClicked(const QModelIndex &index);
    // A click on the play/stop button.
    void playClicked(const QModelIndex &index);

private:
    QAbstractItemView *m_view;
    const PendingEditRowsModel *m_model;
};

} // namespace quillo

#pragma once

#include <QList>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace quillo {

class FileOutlineModel;

// Paints one outline row: kind symbol, middle-elided name, a file's size, the copy and reveal
// buttons and the highlight of the clicked row; hit-tests the buttons and shows their tooltips.
// GUI thread.
class FileOutlineDelegate : public QStyledItemDelegate
{
public:
    enum class Hit { row, copy, reveal };

    struct State {
        std::function<std::optional<QString>()> highlighted; // the clicked row's URL
        std::function<bool()> showsCopy;                     // a target card is set
        std::function<bool()> copyEnabled;                   // no copy is running
        std::function<QString()> targetName;                 // the target card's name
    };

    static constexpr int kRowHeight = 26;

    // The copy button's tooltip: "Copy to" and the target card's name.
    QString copyTooltip() const;
    // The buttons a row shows, left to right: copy (with a target card) and reveal.
    QList<Hit> buttons() const;
    // A button's tooltip, which also names it and its action.
    QString buttonText(Hit button) const;
    bool isButtonEnabled(Hit button) const;
    // A button's place in a row's rectangle; none for the row itself or a copy not shown.
    QRect buttonRect(const QRect &rowRect, Hit button) const;

    FileOutlineDelegate(const FileOutlineModel &model, State state, QObject *parent = nullptr);

    // The file-kind symbol of a name: "music.note", "pianokeys", "speaker.wave.2", "photo" or
    // "doc".
    static QString kindSymbol(const QString &name);

    Hit hitTest(const QRect &rowRect, const QPoint &point) const;
    QRect copyRect(const QRect &rowRect) const;
    QRect revealRect(const QRect &rowRect) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    const FileOutlineModel &m_model;
    State m_state;
};

} // namespace quillo

#pragma once

#include "browse/ui/BrowseFileGlyph.h"
#include "browse/ui/BrowseListLayout.h"
#include "browse/ui/BrowseRowBadge.h"

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include <optional>

namespace quillo {

class AnimatedValue;

// Paints the file rows of every browse list: glyph, middle-elided name, the badge form that
// fits, the kind, size and modified columns of the list layout, and a trailing selection dot or
// play/stop button; reports clicks on the row and on the button, shows the button's and the
// badge's tooltips. The model fills the roles below; the size and modified texts come ready
// made. GUI thread.
class BrowseFileRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The row's data. The name is Qt::DisplayRole; Qt::ToolTipRole, when set, is the row's own
    // tooltip; Qt::AccessibleTextRole should be accessibleText() of the row.
    enum Role {
        KindRole = Qt::UserRole + 0x100, // BrowseFileKind
        SizeTextRole,                    // QString
        ModifiedTextRole,                // QString
        SelectedRole,                    // bool: the cursor or the clicked selection
        BadgeRole,                       // BrowseBadge; absent or invalid for none
        HasAuditionRole,                 // bool: the row has a play/stop button
        AuditionPlayingRole,             // bool: this row's file is playing
        OpacityRole,                     // double, 0…1: the whole row's; absent for 1
    };

    enum class Trailing { empty, dot, audition };

    // What one row draws, decided from its data, the layout and its hover state.
    struct Content {
        BrowseFileGlyph glyph = BrowseFileGlyph::file;
        QColor glyphColour;
        QString name;
        QString kindLabel;
        QString sizeText;
        QString modifiedText;
        std::optional<QString> badgeForm;
        M8Tone badgeTone = M8Tone::neutral;
        Trailing trailing = Trailing::empty;
        bool playing = false;
        QColor background; // invalid: none
        QColor bar;        // invalid: none
    };

    // Where the cells of a row lie, from the list layout.
    struct Geometry {
        QRectF bar;
        QRectF nameCell; // glyph, name and badge
        QRectF glyph;
        QRectF kind; // empty when the column is hidden, as are size and modified
        QRectF size;
        QRectF modified;
        QRectF trailing;
        QRectF audition; // the 32 × 32 button, centred in the trailing slot
    };

    static constexpr double kAuditionSide = 32;
    static constexpr double kVerticalPadding = 8;
    static constexpr double kGlyphGap = 10; // between glyph and name, and name and badge
    static constexpr double kBarWidth = 2;

    // Becomes `view`'s delegate and follows the pointer over its rows; owned by the view.
    explicit BrowseFileRowDelegate(QAbstractItemView *view);

    const BrowseListLayout &listLayout() const { return m_list; }
    void setListLayout(const BrowseListLayout &list);
    // Whether the pane holding the list has the keyboard: selected rows show the accent then.
    bool isPaneActive() const { return m_paneActive; }
    void setPaneActive(bool active);

    // The kind column's text: "SONG", "INST", "THEME", "SCALE", a carried label of 1 to 5
    // characters, else empty.
    static QString kindLabel(const BrowseFileKind &kind);
    // The row's texts combined for assistive technology.
    static QString accessibleText(const QModelIndex &index);
    // The tooltip of the play/stop button: "Stop" while playing, else "Play".
    static QString auditionTooltip(bool playing);

    Content content(const QModelIndex &index, bool hovered) const;
    Geometry geometry(const QRectF &rowRect) const;
    // Where the badge of `content` sits in a row laid out as `geometry`; empty without one.
    QRectF badgeRect(const Geometry &geometry, const Content &content) const;
    // 0…1: how far the play/stop button of the row at `index` shows its hover plate; it eases
    // in and out over 0.15 s (at once while the desktop asks for reduced motion).
    double buttonHoverLevel(const QModelIndex &index) const;
    // The plate under the pointer easing in, and the one it left easing out.
    AnimatedValue &buttonFadeIn() const { return *m_hoverIn; }
    AnimatedValue &buttonFadeOut() const { return *m_hoverOut; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // A click on the row outside the play/stop button.
    void rowClicked(const QModelIndex &index);
    // The second click of a double click there; rowClicked came with the first.
    void rowDoubleClicked(const QModelIndex &index);
    // A click on the row's play/stop button.
    void auditionClicked(const QModelIndex &index);

private:
    // Lights the play/stop button of the row at `index` (none: no button) and repaints the rows
    // that change.
    void setButtonHover(const QModelIndex &index);

    QAbstractItemView *m_view;
    BrowseListLayout m_list = BrowseListLayout::defaultLayout();
    bool m_paneActive = true;
    QPersistentModelIndex m_buttonHover;
    QPersistentModelIndex m_buttonLeft; // the button whose plate fades out
    AnimatedValue *m_hoverIn;           // children
    AnimatedValue *m_hoverOut;
};

} // namespace quillo

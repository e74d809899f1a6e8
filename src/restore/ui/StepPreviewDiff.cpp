/*
 * Shows what a restore would change, as one of four page states: analysing, blank, no differences
 * or a list of changes. The page listens to the preview part of the view model, and its signals
 * all end in sync(), which reads the current values and builds a whole new body rather than
 * altering the old one. The change list is filled once, when it is made, so a new result comes
 * with a new list. Around each rebuild the keyboard focus is carried from the old body to the new.
 */
#include "restore/ui/StepPreviewDiff.h"

#include "cardui/ChangeKindWord.h"
#include "design/AccessibleBridge.h"
#include "design/M8Accessible.h"
#include "design/components/BusyIndicator.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8Badge.h"
#include "design/components/M8Label.h"
#include "restore/RestoreViewModel.h"
#include "restore/ui/KeptNewerList.h"
#include "restore/ui/StepStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QStyledItemDelegate>

namespace quillo {

using namespace StepStyle;
using Palette = M8Theme::Palette;

namespace {

constexpr int kRowPaddingH = 8;
constexpr int kRowPaddingV = 3;
constexpr int kDot = 6;

// Dot and middle-elided path; every row the same height.
class ChangeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The kind travels as an int under KindRole, put there by ChangeListModel::data(); the two
        // casts must stay a pair.
        const auto kind = FileDiff::Kind(index.data(ChangeListModel::KindRole).toInt());
        // A kind that is neither added nor modified falls through to the err colour, which is how
        // deleted gets it.
        const QColor dot = ink(kind == FileDiff::Kind::added      ? &Palette::ok
                               : kind == FileDiff::Kind::modified ? &Palette::warn
                                                                  : &Palette::err);
        // In a row 300 wide the dot starts at 8 and the text at 8 + 6 + 8 = 22, leaving 270 for
        // the path.
        const QRect area = option.rect.adjusted(kRowPaddingH, 0, -kRowPaddingH, 0);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The current row while the keys move it.
        if (option.state & QStyle::State_HasFocus) {
            // Filled before the dot and the path are drawn, so that it lies behind them.
            QPainterPath shape;
            shape.addRoundedRect(QRectF(option.rect).adjusted(2, 0, -2, 0), 3, 3);
            painter->fillPath(shape, ink(&Palette::bg2));
        }
        painter->setPen(Qt::NoPen);
        painter->setBrush(dot);
        // QRect::center() rounds down, hence the half added back: in a row 19 high at the top, the
        // centre is 9, so the dot runs from 6.5 to 12.5, around the true middle 9.5.
        painter->drawEllipse(QRectF(area.left(), area.center().y() - kDot / 2.0 + 0.5, kDot, kDot));
        const QRect text = area.adjusted(kDot + 8, 0, 0, 0);
        painter->setFont(option.font);
        painter->setPen(ink(&Palette::ink1));
        const QString path = index.data(Qt::DisplayRole).toString();
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(path, Qt::ElideMiddle, text.width()));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The height depends on the font alone, never on the index. The list's
        // setUniformItemSizes(true) relies on this, as the view then takes one row's size for all
        // rows.
        return {option.rect.width(), option.fontMetrics.height() + 2 * kRowPaddingV};
    }
};

} // namespace

ChangeListModel::ChangeListModel(QList<FileDiff> diffs, QObject *parent)
    : QAbstractListModel(parent), m_diffs(std::move(diffs))
{}

int ChangeListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is itself a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_diffs.size());
}

QVariant ChangeListModel::data(const QModelIndex &index, int role) const
{
    // isValid() already rules out negative rows, so the upper bound is what remains to check.
    if (!index.isValid() || index.row() >= m_diffs.size())
        return {};
    const FileDiff &diff = m_diffs.at(index.row());
    // The tooltip gives the whole path, which the painted row may have cut in its middle.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return diff.path;
    if (role == Qt::AccessibleTextRole)
        return spokenChange(diff);
    if (role == KindRole)
        return int(diff.kind);
    return {};
}

ChangeList::ChangeList(QList<FileDiff> diffs, QWidget *parent)
    : QListView(parent), m_model(new ChangeListModel(diffs, this))
{
    // The model was given a copy, so `diffs` is still whole here. Moving it into the model in the
    // initialiser would leave this name counting an empty list.
    setAccessibleName(QStringLiteral("Files to restore, ") + spokenChangeCounts(diffs));
    setModel(m_model);
    // The view does not own its delegate; the parent given here is what deletes it.
    setItemDelegate(new ChangeDelegate(this));
    setUniformItemSizes(true);
    setSpacing(1); // 1 above and below each row: 2 between rows
    setFont(mono(9));
    setEditTriggers(NoEditTriggers);
    // Rows are not selected, but the arrow keys still move the current row, on which painting and
    // telling depend.
    setSelectionMode(NoSelection);
    setFocusPolicy(Qt::StrongFocus);
    // Paths are cut to the row's width, so there is nothing to scroll to sideways. The vertical
    // bar stays on, which keeps that width the same for short and long lists.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setStyleSheet(QStringLiteral("QListView { background: %1; border: none; border-radius: 4px; }")
                      .arg(ink(&Palette::bg1).name()));
    // Gives the row the focus is on, or -1 while no row is current.
    tellFocusOnChild(*this,
                     [this] { return currentIndex().isValid() ? currentIndex().row() : -1; });
}

void ChangeList::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Told once, here, where the watcher hears it too: QListView's own telling of the move
    // (to a listening reader only) is left out.
    QAbstractItemView::currentChanged(current, previous);
    // A current row that changes while the focus is elsewhere is not told, as that would report a
    // focus the list does not have.
    if (current.isValid() && hasFocus() && !m_focusing)
        tellCurrent();
}

void ChangeList::focusInEvent(QFocusEvent *event)
{
    // The focus coming to the list is told as the focus on the row it makes current.
    m_focusing = true;
    // With no current row yet, the base class makes one current here, which calls currentChanged()
    // before this returns. The flag has to be up around the call, or that row would be told twice.
    QListView::focusInEvent(event);
    m_focusing = false;
}

void ChangeList::tellCurrent()
{
    QAccessibleEvent event(this, QAccessible::Focus);
    // Needs a valid current row, which currentChanged() has checked: a child of -1 would mean the
    // list itself.
    event.setChild(currentIndex().row());
    M8Accessible::tell(event);
}

StepPreviewDiff::StepPreviewDiff(RestoreViewModel &vm, QWidget *parent) : QWidget(parent), m_vm(vm)
{
    m_layout = column(this, 12, 16);
    m_layout->addWidget(new M8Label(QStringLiteral("Preview Changes"), true));
    // One change of the model may raise several of these. sync() reads all the values afresh each
    // time, so their order does not matter.
    for (auto signal : {&RestorePreview::isLoadingDiffChanged, &RestorePreview::diffResultChanged,
                        &RestorePreview::previewKeptNewerChanged})
        connect(&vm.preview(), signal, this, &StepPreviewDiff::sync);
    // The signals tell of later changes only; a result already in the model is picked up here.
    // m_layout must exist by now.
    sync();
}

QStringList StepPreviewDiff::badgeTexts(const QList<FileDiff> &diffs)
{
    int added = 0, modified = 0, deleted = 0;
    for (const FileDiff &diff : diffs) {
        switch (diff.kind) {
        case FileDiff::Kind::added:
            ++added;
            break;
        case FileDiff::Kind::modified:
            ++modified;
            break;
        case FileDiff::Kind::deleted:
            ++deleted;
            break;
        }
    }
    // The order is fixed, as sync() pairs the texts with tones by position. A kind without files
    // keeps its place with a 0.
    return {QStringLiteral("+%1 ADDED").arg(added), QStringLiteral("~%1 MODIFIED").arg(modified),
            QStringLiteral("-%1 DELETED").arg(deleted)};
}

QStringList StepPreviewDiff::shownBadges() const
{
    QStringList texts;
    if (m_body)
        for (const M8Badge *badge : m_body->findChildren<M8Badge *>())
            texts.append(badge->displayedText());
    return texts;
}

void StepPreviewDiff::sync()
{
    // Still analysing: the line that says so stays, with the focus it may have.
    if (m_vm.preview().isLoadingDiff() && m_state == State::analysing && m_body)
        return;
    // The new body takes the focus before the old one goes: hidden with it, the old body would
    // hand it to the next control first.
    const QPointer<QWidget> old = m_body;
    // Asked before the new body is built and the old one hidden, while the answer still holds.
    const bool hadFocus = old && KeyboardFocus::isInside(*old);
    // Runs at whichever return ends sync(), so the branches below need only fill m_body. The body
    // is shown first because a hidden widget cannot take the focus. On the first call there is no
    // old body and no focus to move.
    const auto dropOld = qScopeGuard([&] {
        // Now, not on the layout's next turn.
        m_body->show();
        if (hadFocus)
            KeyboardFocus::moveInto(*m_body);
        // Kept a while, hidden: a reader told of its line a moment ago still finds it.
        if (old)
            m_layout->removeWidget(old);
        KeyboardFocus::retire(m_retiredBody, old);
    });
    // Cleared by hand: the old body lives on hidden for a while, so the QPointers would not yet be
    // null and the accessors would hand out its widgets.
    m_nothingToRestore = false;
    m_keptNewer = nullptr;
    m_changes = nullptr;
    m_body = new QWidget;
    QVBoxLayout *body = column(m_body, 12, 0);
    m_layout->addWidget(m_body, 1);

    const std::optional<QList<FileDiff>> &diffs = m_vm.preview().diffResult();
    const QStringList &kept = m_vm.preview().previewKeptNewer();
    // Asked before the result, so that a result still held from before is not shown while a new
    // one is worked out.
    if (m_vm.preview().isLoadingDiff()) {
        m_state = State::analysing;
        body->addStretch(1);
        body->addWidget(new BusyIndicator, 0, Qt::AlignHCenter);
        // Where the focus waits for the differences.
        LineText *analysing =
            bodyText(QStringLiteral("Analyzing differences\u2026"), &Palette::ink2);
        analysing->setTabStop(true);
        body->addWidget(analysing, 0, Qt::AlignHCenter);
        body->addStretch(1);
        return;
    }
    // No result at all, unlike an empty one, which means that the comparison found nothing. The
    // page stays blank under its title.
    if (!diffs) {
        m_state = State::nothing;
        body->addStretch(1);
        return;
    }
    // Both must be empty. With no differences but 2 files kept, the state is changes: no badges,
    // the list of kept files, then the words that nothing will be restored.
    if (diffs->isEmpty() && kept.isEmpty()) {
        m_state = State::noDifferences;
        // Where the focus that waited goes: no list comes.
        LineText *none = displayText(QStringLiteral("NO DIFFERENCES"));
        none->setTabStop(true);
        body->addWidget(none, 1, Qt::AlignCenter);
        return;
    }
    m_state = State::changes;
    if (!diffs->isEmpty()) {
        QHBoxLayout *badges = row(12);
        const QStringList texts = badgeTexts(*diffs);
        // In the order of badgeTexts(): added, modified, deleted, matching the dots' colours in
        // the list.
        const M8Tone tones[] = {M8Tone::ok, M8Tone::warn, M8Tone::err};
        for (int i = 0; i < 3; ++i)
            badges->addWidget(new M8Badge(texts.at(i), tones[i], true));
        badges->addStretch(1);
        body->addLayout(badges);
    }
    if (!kept.isEmpty()) {
        m_keptNewer = new KeptNewerList(RestorePreview::willKeepNewerText(int(kept.size())), kept);
        body->addWidget(m_keptNewer);
    }
    if (diffs->isEmpty()) {
        m_nothingToRestore = true;
        body->addWidget(displayText(QStringLiteral("NOTHING WILL BE RESTORED")), 1,
                        Qt::AlignCenter);
    } else {
        m_changes = new ChangeList(*diffs);
        body->addWidget(m_changes, 1);
    }
}

} // namespace quillo

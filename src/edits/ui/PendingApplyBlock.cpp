#include "edits/ui/PendingApplyBlock.h"

#include "core/CountText.h"
#include "design/M8Accessible.h"
#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8Dot.h"
#include "design/components/M8Label.h"
#include "design/components/M8PrimaryButton.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace quillo {

namespace {

// One line cut short at its end: bold 11 or regular 10, monospaced in both type modes.
LineText *text(const QString &value, QColor M8Theme::Palette::*colour, bool bold)
{
    auto *line = new LineText(
        value,
        {[bold] {
             return Theme::current().m8Typography().monoFont(
                 M8Theme::baseSize(bold ? M8Theme::TextRole::small : M8Theme::TextRole::caption),
                 bold ? QFont::Bold : QFont::Normal);
         },
         [colour] { return Theme::current().m8Palette().*colour; }, Qt::ElideRight});
    line->setMinimumWidth(0);
    line->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return line;
}

// A row's box: bg1 under a 1 pt border1 line inside a 6-radius rounded rectangle.
class ApplyBlockRow : public QWidget
{
public:
    ApplyBlockRow() { setAttribute(Qt::WA_StyledBackground, false); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        Q_UNUSED(event);
        const M8Theme::Palette &p = Theme::current().m8Palette();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(box, p.bg1);
        painter.setPen(QPen(p.border1, 1));
        painter.drawPath(box);
    }
};

} // namespace

PendingApplyBlock::PendingApplyBlock(std::function<void(const SDCard &)> apply, QWidget *parent)
    : QWidget(parent), m_apply(std::move(apply))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new M8Label(QStringLiteral("Pending Edits"), true));
    m_list = new QVBoxLayout;
    m_list->setSpacing(8);
    column->addLayout(m_list);
}

QString PendingApplyBlock::countText(int count, bool connected)
{
    QString text = quillo::countText(count, QStringLiteral("EDIT"), QStringLiteral("EDITS")) +
                   QStringLiteral(" STAGED");
    if (!connected)
        text += QStringLiteral(" · CONNECT THE M8 TO APPLY");
    return text;
}

void PendingApplyBlock::setRows(const QList<Connected> &connected,
                                const QList<Disconnected> &disconnected)
{
    if (connected == m_connected && disconnected == m_disconnected)
        return;
    m_connected = connected;
    m_disconnected = disconnected;
    // The focus of the window, also while another window (the sheet) has the keys.
    QWidget *focused = window()->focusWidget();
    const qsizetype focusedButton = m_buttons.indexOf(qobject_cast<M8PrimaryButton *>(focused));
    QList<QPointer<QWidget>> after; // the stops after the block, in reading order
    if (focusedButton >= 0) {
        bool past = false;
        for (QWidget *stop : KeyboardFocus::tabStops(*window())) {
            if (isAncestorOf(stop))
                past = true;
            else if (past)
                after.append(stop);
        }
        // Gone with its row, it would hand the focus on by itself meanwhile.
        focused->clearFocus();
    }
    while (QLayoutItem *item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_texts.clear();
    m_buttons.clear();
    m_rows = 0;
    const auto addRow = [this](const QString &name, const QString &count, const SDCard *card) {
        auto *box = new ApplyBlockRow;
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(12);
        auto *dot = new M8Dot(Theme::current().m8Accent(), 6, false);
        dot->setAccessibleName(QStringLiteral("Staged edits"));
        row->addWidget(dot);
        row->addWidget(text(name, &M8Theme::Palette::ink0, true), 0);
        row->addWidget(text(count, card ? &M8Theme::Palette::ink1 : &M8Theme::Palette::ink2, false),
                       0);
        row->addStretch(1);
        if (card) {
            auto *button = new M8PrimaryButton(QStringLiteral("APPLY…"), {}, M8ButtonSize::sm);
            connect(button, &M8PrimaryButton::clicked, this, [this, chosen = *card] {
                if (m_apply)
                    m_apply(chosen);
            });
            row->addWidget(button);
            m_buttons.append(button);
        }
        m_list->addWidget(box);
        m_texts.append(name + QStringLiteral("  ") + count);
        ++m_rows;
    };
    for (const Connected &row : connected)
        addRow(row.name, countText(row.count, true), &row.card);
    for (const Disconnected &row : disconnected)
        addRow(row.name, countText(row.count, false), nullptr);
    if (focusedButton < 0)
        return;
    // Shown now rather than on the layout's next turn, so that the focus goes to a button a
    // reader can see, and the window never reads as holding no focus meanwhile.
    for (int i = 0; i < m_list->count(); ++i)
        if (QWidget *row = m_list->itemAt(i)->widget())
            row->setVisible(true);
    if (!m_buttons.isEmpty()) {
        m_buttons.at(std::min(focusedButton, m_buttons.size() - 1))->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A control first: a text made a stop (a result's heading) would read as if it were new.
    const auto isText = [](QWidget *stop) {
        if (const auto *own = dynamic_cast<const M8Accessible *>(stop))
            return own->accessibleRole() == QAccessible::StaticText;
        const QAccessibleInterface *element = QAccessible::queryAccessibleInterface(stop);
        return element != nullptr && element->role() == QAccessible::StaticText;
    };
    for (const bool textToo : {false, true}) {
        for (const QPointer<QWidget> &stop : std::as_const(after)) {
            if (stop && stop->isVisibleTo(window()) && stop->isEnabled() &&
                (textToo || !isText(stop))) {
                stop->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    }
}

} // namespace quillo

#include "edits/ui/PendingApplyBlock.h"

#include "core/CountText.h"
#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8Label.h"
#include "design/components/M8PrimaryButton.h"

#include <QBoxLayout>

namespace quillo {

namespace {

LineText *text(const QString &value, QColor M8Theme::Palette::*colour, bool bold)
{
    return new LineText(value, {[bold] {
                                    return Theme::current().m8Typography().monoFont(
                                        M8Theme::baseSize(M8Theme::TextRole::caption),
                                        bold ? QFont::Bold : QFont::Normal);
                                },
                                [colour] { return Theme::current().m8Palette().*colour; }});
}

} // namespace

PendingApplyBlock::PendingApplyBlock(std::function<void(const SDCard &)> apply, QWidget *parent)
    : QWidget(parent), m_apply(std::move(apply))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new M8Label(QStringLiteral("Pending Edits"), true));
    m_list = new QVBoxLayout;
    m_list->setSpacing(4);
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
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (QLayout *row = item->layout()) {
            while (QLayoutItem *child = row->takeAt(0)) {
                delete child->widget();
                delete child;
            }
        }
        delete item;
    }
    m_texts.clear();
    m_buttons.clear();
    m_rows = 0;
    const auto addRow = [this](const QString &name, const QString &count, const SDCard *card) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(text(name, &M8Theme::Palette::ink0, true));
        row->addWidget(text(count, &M8Theme::Palette::warn, false));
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
        m_list->addLayout(row);
        m_texts.append(name + QStringLiteral("  ") + count);
        ++m_rows;
    };
    for (const Connected &row : connected)
        addRow(row.card.volumeName, countText(row.count, true), &row.card);
    for (const Disconnected &row : disconnected)
        addRow(row.name, countText(row.count, false), nullptr);
}

} // namespace quillo

/*
 * Lists the cards a backup can be restored to, each with its size, free space and file system, and
 * passes a click on to the view model. sync() rebuilds the cards from the model's state at each
 * signal, filling in whatever figures m_stats holds. When the step is visible it then calls
 * gatherFigures(), which reads the figures on a worker and calls sync() again with the result. A
 * key made of the listed card ids ends that circle, and a generation number drops results that
 * come too late.
 */
#include "restore/ui/StepTarget.h"

#include "core/AppSettings.h"
#include "core/Cancellation.h"
#include "core/FileSizeText.h"
#include "design/Theme.h"
#include "design/components/ControlScrollArea.h"
#include "design/components/LineText.h"
#include "design/components/M8Badge.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Prompt.h"
#include "design/components/M8SelectCard.h"
#include "design/components/SDCardIcon.h"
#include "design/components/ScrollArea.h"
#include "restore/RestoreViewModel.h"
#include "restore/ui/RestoreUiParts.h"
#include "restore/ui/StepStyle.h"

#include <QBoxLayout>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStackedWidget>

#include <tuple>

namespace quillo {

using RestoreUi::monoText;
using Role = M8Theme::TextRole;

using StepStyle::kDash;

namespace {

// Only a missing figure becomes a dash; a known size of 0 is still written as a size.
QString sizeOrDash(const std::optional<qint64> &bytes)
{
    return bytes ? fileSizeText(*bytes) : kDash;
}

} // namespace

StepTarget::StepTarget(RestoreViewModel &vm, QWidget *parent) : StepPage(parent), m_vm(vm)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(new M8Prompt(
        QStringLiteral("Select the SD card you want to write the restored backup to.")));

    // The pages go in as scanning, list, empty. state() casts the page index to State and sync()
    // casts back, so the enum's values have to follow this order.
    m_pages = new QStackedWidget;
    m_pages->addWidget(RestoreUi::loadingRow(QStringLiteral("Scanning volumes…")));

    auto *scroll = new ScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    holdControlsOnly(*scroll);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    m_rows->addStretch(1);
    scroll->setWidget(m_list);
    // setWidget() turns the fill on: the step's ground shows through the list.
    m_list->setAutoFillBackground(false);
    m_pages->addWidget(scroll);

    auto *empty = new QWidget;
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(12);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(new SDCardIcon(false, 0.6), 0, Qt::AlignHCenter);
    emptyColumn->addWidget(
        RestoreUi::displayText(QStringLiteral("NO CARD DETECTED"), &M8Theme::Palette::ink0), 0,
        Qt::AlignHCenter);
    for (const QString &line : {QStringLiteral("Connect your Dirtywave M8 in USB drive mode"),
                                QStringLiteral("or insert an SD card (FAT32 or exFAT).")})
        emptyColumn->addWidget(RestoreUi::bodyText(line, &M8Theme::Palette::ink2), 0,
                               Qt::AlignHCenter);
    m_refresh = new M8GhostButton(QStringLiteral("Refresh"), QStringLiteral("arrow.clockwise"),
                                  M8ButtonSize::md);
    connect(m_refresh, &M8GhostButton::clicked, this, [this] { m_vm.loadTargets(); });
    emptyColumn->addWidget(m_refresh, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_pages->addWidget(empty);
    column->addWidget(m_pages, 1);

    for (auto signal :
         {&RestoreViewModel::isLoadingTargetsChanged, &RestoreViewModel::availableTargetsChanged,
          &RestoreViewModel::blankTargetIDsChanged})
        connect(&vm, signal, this, &StepTarget::sync);
    connect(&vm.selection(), &RestoreSelection::selectedTargetChanged, this, &StepTarget::sync);
    sync();
}

StepTarget::State StepTarget::state() const
{
    return static_cast<State>(m_pages->currentIndex());
}

QStringList StepTarget::figureTexts() const
{
    QStringList texts;
    // Relies on the order in which sync() appends the values: size, free, file system. A card
    // whose figures are not read yet gives "SIZE — FREE — FS —".
    for (const QList<LineText *> &values : m_figureValues)
        texts.append(QStringLiteral("SIZE %1 FREE %2 FS %3")
                         .arg(values[0]->text(), values[1]->text(), values[2]->text()));
    return texts;
}

void StepTarget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_figuresKey.reset(); // coming on screen reads the figures anew
    gatherFigures();
}

// Unlike the set step's sync(), this one makes the cards anew on each call, so no pointer to a
// card or figure text may be kept across it.
void StepTarget::sync()
{
    // Shown once the cards are made: the focus waiting on the scanning line goes to the first.
    const State shown = m_vm.isLoadingTargets()             ? State::scanning
                        : m_vm.availableTargets().isEmpty() ? State::empty
                                                            : State::list;
    const qsizetype cardsBefore = m_cards.size();
    qsizetype focusedCard = -1;
    for (qsizetype i = 0; i < m_cards.size(); ++i)
        if (m_cards.at(i)->hasFocus())
            focusedCard = i;
    QList<QWidget *> old;
    while (m_rows->count() > 1) {
        QLayoutItem *item = m_rows->takeAt(0);
        old.append(item->widget());
        delete item;
    }
    // A pick moves the wizard on and leaves the next step to take the focus; figures read anew
    // leave it on the same card's new row.
    const auto dropOld = qScopeGuard([&] {
        // Runs as sync() returns, when m_cards already holds the new cards. The locals it captures
        // by reference are declared before the guard and so outlive it.
        std::function<QWidget *()> successor;
        if (focusedCard >= 0)
            successor = [this, focusedCard, cardsBefore]() -> QWidget * {
                // The index stands for the same card only while the count is unchanged. If 2 cards
                // became 3, no successor is named.
                if (m_cards.size() != cardsBefore)
                    return nullptr;
                // Cards made by a later sync show on a later turn.
                m_cards.at(focusedCard)->show();
                return m_cards.at(focusedCard);
            };
        RestoreUi::dropRows(*this, old, std::move(successor));
        RestoreUi::showPage(*m_pages, int(shown));
    });
    // These four lists run in parallel, one entry per card in list order, so they are cleared and
    // filled together. A card without a badge still adds an empty string to keep the indexes
    // aligned.
    m_cards.clear();
    m_badges.clear();
    m_names.clear();
    m_figureValues.clear();
    const std::optional<SDCard> &chosen = m_vm.selection().selectedTarget();
    int index = 0;
    for (const SDCard &card : m_vm.availableTargets()) {
        const bool selected = chosen && chosen->diskUtilUUID == card.diskUtilUUID;
        // The whole card wide: the check box at its trailing edge.
        auto *content = new RestoreUi::FullWidthContent;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(14);
        auto *icon = new SDCardIcon(true, 0.6);
        icon->setFixedSize(53, 62);
        row->addWidget(icon, 0, Qt::AlignVCenter);

        auto *text = new QVBoxLayout;
        text->setSpacing(2);
        auto *title = new QHBoxLayout;
        title->setSpacing(8);
        m_names.append(m_vm.settings().cardName(card));
        title->addWidget(new LineText(
            m_names.last(),
            {[] { return Theme::current().m8Typography().font(Role::heading, QFont::Bold); },
             [] { return Theme::current().m8Palette().ink0; }}));
        QString badge;
        // At most one badge: a card of kind other shows OTHER CARD even when its id is also among
        // the blank targets.
        if (card.kind == SDCard::Kind::other)
            title->addWidget(new M8Badge(badge = QStringLiteral("OTHER CARD"), M8Tone::neutral));
        else if (m_vm.blankTargetIDs().contains(card.diskUtilUUID))
            title->addWidget(new M8Badge(badge = QStringLiteral("NO M8 FILES"), M8Tone::warn));
        title->addStretch(1);
        m_badges.append(badge);
        text->addLayout(title);
        text->addWidget(monoText(card.mountPath, Role::micro, QFont::Normal,
                                 &M8Theme::Palette::ink2, Qt::ElideMiddle));
        text->addSpacing(8);
        auto *figures = new QHBoxLayout;
        figures->setSpacing(10);
        // Figures are found by disk id, so cards already read keep their old values during a new
        // read, while a newly listed card shows dashes until its result arrives.
        const TargetStats stats =
            m_stats.value(card.diskUtilUUID, TargetStats{kDash, kDash, kDash});
        QList<LineText *> values;
        const std::tuple<QString, QString, RestoreUi::Ink> pairs[] = {
            {QStringLiteral("SIZE"), stats.total, &M8Theme::Palette::ink0},
            {QStringLiteral("FREE"), stats.free, &M8Theme::Palette::ok},
            {QStringLiteral("FS"), stats.fileSystem, &M8Theme::Palette::ink0}};
        for (const auto &[label, value, ink] : pairs) {
            auto *pair = new QHBoxLayout;
            pair->setSpacing(4);
            pair->addWidget(monoText(label, Role::micro, QFont::Bold, &M8Theme::Palette::ink3));
            values.append(monoText(value, Role::micro, QFont::Normal, ink));
            pair->addWidget(values.last());
            figures->addLayout(pair);
        }
        figures->addStretch(1);
        m_figureValues.append(values);
        text->addLayout(figures);
        row->addLayout(text, 1);
        row->addWidget(new RestoreCheckMark(selected), 0, Qt::AlignVCenter);

        auto *cardButton = new M8SelectCard(content, 14);
        cardButton->setSelected(selected);
        // Captures the card by value, since the click comes long after the loop's reference has
        // ended.
        connect(cardButton, &M8SelectCard::clicked, this,
                [this, card] { m_vm.selectTarget(card); });
        m_rows->insertWidget(index++, cardButton);
        m_cards.append(cardButton);
    }
    // A hidden step reads nothing; showEvent() resets the key and gathers when it comes on screen.
    if (isVisible())
        gatherFigures();
}

void StepTarget::gatherFigures()
{
    const QList<SDCard> targets = m_vm.availableTargets();
    QStringList ids;
    for (const SDCard &card : targets)
        ids.append(card.diskUtilUUID);
    // Cards A and B give the key "A|B". The same ids in the same order mean the figures are read
    // or being read, so nothing starts; another card or another order starts a new read.
    const QString key = ids.join(QLatin1Char('|'));
    if (m_figuresKey == key)
        return;
    m_figuresKey = key;
    // Raised even when the list is empty, so a read still running for cards now gone cannot refill
    // m_stats.
    const quint64 generation = ++m_figuresGeneration;
    if (targets.isEmpty()) {
        m_stats.clear();
        return;
    }
    // Fetched on the GUI thread and captured by value with the targets, so the job needs neither
    // the view model nor the step.
    const RestoreViewModel::TargetFiguresReader read = m_vm.targetFiguresReader();
    m_workers.run(
        [read, targets](std::stop_token stop) -> std::optional<QHash<QString, TargetStats>> {
            QHash<QString, TargetStats> stats;
            for (const SDCard &card : targets) {
                // A stop is checked before each card and also passed to the reader, which can end
                // a read midway with Cancelled. Both ways return nullopt, so a partial set of
                // figures is not published.
                if (stop.stop_requested())
                    return std::nullopt;
                RestoreViewModel::TargetFigures figures;
                try {
                    figures = read(card.mountPath, stop);
                } catch (const Cancelled &) {
                    return std::nullopt;
                }
                stats.insert(card.diskUtilUUID,
                             {sizeOrDash(figures.total), sizeOrDash(figures.free),
                              figures.fileSystem.value_or(kDash)});
            }
            return stats;
        },
        [this, generation](const std::optional<QHash<QString, TargetStats>> &stats) {
            if (!stats || generation != m_figuresGeneration)
                return;
            m_stats = *stats;
            // This calls gatherFigures() again while the step is visible; with the targets
            // unchanged the key still matches and it returns at once. Clearing the key here would
            // make the reads repeat without end.
            sync();
        });
}

} // namespace quillo

/*
 * Keeps one page in a column that follows the backup model and the card registry: a card's panel,
 * or a message screen when no card is selected. Their signals lead to refresh(), which takes the
 * selected card first, then a gone card's panel that still has a run to tell, then the scan error
 * or the no-card text. The picker is laid above the panel and kept in step separately, so that its
 * updates leave the panel alone. A new page is laid out and shown beside the old one, the focus is
 * moved, and the old one is dropped last. GUI thread only.
 */
#include "backup/ui/BackupView.h"

#include "backup/BackupViewModel.h"
#include "backup/ui/BackupCardPanel.h"
#include "backup/ui/BackupCardWidgets.h"
#include "cards/CardRegistry.h"
#include "core/AppSettings.h"
#include "design/Decoration.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8Badge.h"
#include "design/components/M8Dot.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8SelectCard.h"
#include "design/components/M8StatusBadge.h"
#include "design/components/SDCardIcon.h"
#include "design/components/ScrollArea.h"
#include "design/components/SymbolView.h"

#include <QBoxLayout>
#include <QPainter>
#include <QScrollArea>

#include <initializer_list>
#include <utility>

namespace quillo {

using namespace BackupCardWidgets;

namespace {

// The pages a new one took the place of, once the focus has gone to it.
void dropPages(QVBoxLayout &layout, std::initializer_list<QWidget *> pages)
{
    // A null entry stands for a page that was not there, so callers pass their old pointers
    // unchecked. Leaving the layout and hiding take effect at once and give the new page the room.
    // The deletion waits for the event loop, because the call may come from a click on a button
    // inside the very page that goes.
    for (QWidget *old : pages) {
        if (!old)
            continue;
        layout.removeWidget(old);
        old->hide();
        old->deleteLater();
    }
}

} // namespace
namespace Texts = BackupCardTexts;

BackupView::BackupView(BackupViewModel &backup, CardRegistry &cards, BackupCardHooks hooks,
                       QWidget *parent)
    : QWidget(parent), m_backup(backup), m_cards(cards), m_hooks(std::move(hooks))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // These signals share one signature, which lets a single list of member pointers hold them.
    // Several may fire for one scan; refresh() bears that, as it keeps a page that still fits.
    for (auto signal : {&CardRegistry::detectedCardsChanged, &CardRegistry::isScanningChanged,
                        &CardRegistry::scanErrorChanged, &CardRegistry::scannerStatusChanged,
                        &CardRegistry::accessProblemChanged})
        connect(&cards, signal, this, &BackupView::refresh);
    connect(&backup, &BackupViewModel::selectedCardIDChanged, this, &BackupView::refresh);
    connect(&backup, &BackupViewModel::cardStatesChanged, this, &BackupView::rebuildPicker);
    // A gone card's panel stays until its run's outcome is dismissed.
    connect(&backup, &BackupViewModel::cardStatesChanged, this, [this] {
        // Once the run of a gone card leaves the kinds that keepsGonePanel() lists, refresh()
        // replaces the panel. While the panel's card is present, a state change needs no new page,
        // so nothing is done here.
        if (m_panel && !m_cards.detectedCard(m_panelCard))
            refresh();
    });
    connect(&backup.content(), &BackupCardContent::cardFreshnessChanged, this,
            &BackupView::rebuildPicker);
    connect(&backup.settings(), &AppSettings::settingChanged, this, [this](const QString &key) {
        if (key == AppSettings::kBackupSetLabelsKey)
            rebuildPicker();
    });
    // Makes the first page at once, so that screen() and the page agree before the view is ever
    // shown.
    refresh();
}

void BackupView::setHooks(BackupCardHooks hooks)
{
    m_hooks = std::move(hooks);
    // A panel is handed its hooks as it is made. With the id emptied, showPanel() finds that it
    // differs from the selected card's and builds a new panel with the new hooks, though the card
    // is the same.
    m_panelCard.clear();
    refresh();
}

M8GhostButton *BackupView::rescanButton() const
{
    // isHidden() tells of the button's own hiding, not of its parents'. A button on a page that is
    // not on screen yet therefore still counts as present, while one hidden during a scan does
    // not.
    return m_rescan && !m_rescan->isHidden() ? m_rescan : nullptr;
}

void BackupView::showEvent(QShowEvent *event)
{
    // Qt sends a show event for a window restored from its minimized state too, so a scan starts
    // then as well.
    QWidget::showEvent(event);
    rescan();
}

void BackupView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Theme::current().m8Palette().bg0);
}

void BackupView::rescan()
{
    // Nothing is read back here: what the scan changes arrives through the registry's signals
    // connected in the constructor.
    m_cards.scanForCards();
}

bool BackupView::keepsGonePanel() const
{
    // Called when no card is selected. A panel whose card is still detected is not kept, even with
    // a run going.
    if (!m_panel || m_cards.detectedCard(m_panelCard))
        return false;
    // A run still going and its three outcomes hold the panel. Any other state means that there is
    // nothing left to tell, and the message screen may take its place.
    switch (m_backup.cardState(m_panelCard).kind) {
    case CardState::Kind::running:
    case CardState::Kind::success:
    case CardState::Kind::failed:
    case CardState::Kind::cancelled:
        return true;
    default:
        return false;
    }
}

void BackupView::refresh()
{
    // A selected card wins over a scan error: the error screen comes up only when no card is
    // selected. The picker goes in at the layout's top and the panel at its end, so their places
    // do not depend on which is made first.
    if (const std::optional<SDCard> card = m_backup.selectedCard()) {
        rebuildPicker();
        showPanel(card->diskUtilUUID);
        return;
    }
    // A card pulled mid-backup: its run goes on to its outcome, which its panel tells, the focus
    // staying in it; the card's leaving is told apart.
    const bool keepPanel = keepsGonePanel();
    // The lists are emptied together with the picker, because m_pickerCards holds bare pointers to
    // widgets inside it. Deleting the frame later also takes it out of the layout.
    if (m_picker) {
        m_picker->hide();
        m_picker->deleteLater();
        m_picker = nullptr;
        m_pickerNames.clear();
        m_pickerEntries.clear();
        m_pickerCards.clear();
    }
    if (keepPanel)
        return;
    showMessageScreen(m_cards.scanError() ? Screen::scanError : Screen::noCard);
}

void BackupView::rebuildPicker()
{
    // A picker is made for two or more cards with one of them selected. In all other cases the old
    // one is removed and the names stay empty.
    const QList<SDCard> &cards = m_cards.detectedCards();
    // The same cards: their entries follow the selection and the states in place.
    QStringList entries;
    // The text joins what an entry shows or acts on. A renamed or remounted card changes its text,
    // and the same cards in another order change the list, so both lead to a new picker.
    for (const SDCard &card : cards)
        entries << card.diskUtilUUID + u'|' + card.mountPath + u'|' +
                       m_backup.run().displayName(card) + u'|' + QString::number(int(card.kind));
    // Keeping the widgets matters when the user picks a card: the selection signal comes back
    // here, and the clicked entry stays alive with its focus. With a single card m_picker is null,
    // so this shortcut is not taken.
    if (m_picker && m_backup.selectedCard() && entries == m_pickerEntries) {
        syncPicker();
        return;
    }
    m_pickerEntries = entries;
    m_pickerCards.clear();
    if (m_picker) {
        m_layout->removeWidget(m_picker);
        m_picker->hide();
        m_picker->deleteLater();
        m_picker = nullptr;
    }
    m_pickerNames.clear();
    if (cards.size() < 2 || !m_backup.selectedCard())
        return;
    auto *frame = new QWidget;
    auto *frameColumn = new QVBoxLayout(frame);
    frameColumn->setContentsMargins(0, 0, 0, 0);
    frameColumn->setSpacing(0);
    auto *scroll = new ScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the strip grow to the area's width, so its background reaches the right edge when the
    // cards are few.
    scroll->setWidgetResizable(true);
    // Its cards take the focus; the strip is no stop of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *strip = new Box(0, Box::Fill::bg1, Box::Border::none);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    for (const SDCard &card : cards) {
        auto *content = new QWidget;
        auto *entry = new QHBoxLayout(content);
        entry->setContentsMargins(0, 0, 0, 0);
        entry->setSpacing(8);
        auto *dot = new M8Dot({}, 6);
        markAsDecoration(*dot);
        entry->addWidget(dot);
        const QString name = m_backup.run().displayName(card);
        entry->addWidget(monoLine(name, 11, ink0(), QFont::DemiBold));
        const bool m8 = card.kind == SDCard::Kind::m8;
        entry->addWidget(new M8Badge(m8 ? QStringLiteral("M8") : QStringLiteral("OTHER CARD"),
                                     m8 ? M8Tone::accent : M8Tone::neutral));
        auto *select = new M8SelectCard(content, 8);
        select->setToolTip(card.mountPath);
        // Bare pointers, good for as long as m_picker lives. Code that drops the picker must empty
        // this list in the same step.
        m_pickerCards.append({card.diskUtilUUID, select, dot});
        // The click handler takes its own copy of the id, since `card` refers to an element of the
        // registry's list, which a later scan may replace.
        const QString id = card.diskUtilUUID;
        connect(select, &M8SelectCard::clicked, this,
                [this, id] { m_backup.setSelectedCardID(id); });
        row->addWidget(select);
        m_pickerNames << name + QLatin1Char('|') +
                             (m8 ? QStringLiteral("M8") : QStringLiteral("OTHER CARD"));
    }
    row->addStretch(1);
    scroll->setWidget(strip);
    // Holds the area to the strip's own height, that is 8 above, the tallest entry and 8 below. A
    // scroll area would otherwise ask for a height unrelated to its content.
    scroll->setFixedHeight(strip->sizeHint().height());
    frameColumn->addWidget(scroll);
    auto *rule = new Box(0, Box::Fill::bg1, Box::Border::border1);
    rule->setFixedHeight(1);
    frameColumn->addWidget(rule);
    m_picker = frame;
    m_layout->insertWidget(0, frame);
    // Sets selection and dots before the frame is shown, so that it never appears with default
    // colours.
    syncPicker();
    frame->show();
}

void BackupView::syncPicker()
{
    const std::optional<SDCard> selected = m_backup.selectedCard();
    for (const PickerCard &card : std::as_const(m_pickerCards)) {
        const CardState state = m_backup.cardState(card.id);
        // A card without an entry gives nullopt, not the default value that value() alone would
        // return, so the dot colour can tell "not known yet" from a real result.
        const std::optional<BackupFreshness> freshness =
            m_backup.content().cardFreshness().contains(card.id)
                ? std::optional(m_backup.content().cardFreshness().value(card.id))
                : std::nullopt;
        card.dot->setColor(colour(Texts::pickerDotColour(state, freshness)));
        card.dot->setPulse(Texts::pickerDotPulses(state));
        // With no selection each entry is set to unselected. The compare is by id, as the model
        // may hand out a fresh SDCard object for the same card.
        card.select->setSelected(selected && selected->diskUtilUUID == card.id);
    }
}

void BackupView::showPanel(const QString &cardID)
{
    // The button and the badge are children of the message screen that is about to go, so their
    // pointers are cleared before it is dropped.
    m_screen = Screen::card;
    QWidget *const oldScreen = std::exchange(m_messageScreen, nullptr);
    m_rescan = nullptr;
    m_statusBadge = nullptr;
    QWidget *oldPanel = nullptr;
    // A refresh for the card already shown keeps its panel, and with it the focus and the scroll
    // position. m_panel is a QPointer, so a panel destroyed elsewhere reads as null and is made
    // anew.
    if (!m_panel || m_panelCard != cardID) {
        oldPanel = m_panel;
        // The card must be selected and must be the one `cardID` names; refresh() makes sure of
        // both just before it calls. The optional is dereferenced below without a check.
        const std::optional<SDCard> card = m_backup.selectedCard();
        m_panel = new BackupCardPanel(*card, m_backup, m_cards, m_hooks, this);
        m_panelCard = cardID;
        connect(m_panel, &BackupCardPanel::showChangesRequested, this,
                &BackupView::showChangesRequested);
        m_layout->addWidget(m_panel, 1);
        m_panel->show();
    }
    // A focus on the screen going goes straight to the panel's first stop, shown beside it first,
    // by way of no other control.
    const bool focusLeaves = (oldScreen && KeyboardFocus::isInside(*oldScreen)) ||
                             (oldPanel && KeyboardFocus::isInside(*oldPanel));
    if (focusLeaves)
        KeyboardFocus::moveInto(*m_panel);
    // Either pointer may be null, and both are when the panel was kept; then nothing is dropped.
    dropPages(*m_layout, {oldPanel, oldScreen});
}

void BackupView::showMessageScreen(Screen screen)
{
    // The scan state is not part of the title or message, and on the error screen it is not shown
    // at all. It can thus change without asking for a new page.
    const bool scanning = screen == Screen::noCard && m_cards.isScanning();
    const std::optional<AccessProblem> problem = m_cards.accessProblem();
    const auto status = m_cards.scannerStatus();
    const QString title =
        screen == Screen::scanError ? Texts::scanErrorTitle(problem) : Texts::noCardTitle(status);
    const QString message =
        screen == Screen::scanError
            ? Texts::scanErrorMessage(m_cards.scanError().value_or(QString()), problem)
            : Texts::noCardMessage(status).join(QLatin1Char('\n'));
    // The same screen is kept, the scan's state shown in place: the focus stays where it is.
    if (m_messageScreen && !m_panel && m_screen == screen && m_title == title &&
        m_message == message) {
        // Only the badge and the button follow the scan here. Both pointers are tested, as the
        // error screen has no badge.
        if (m_statusBadge)
            m_statusBadge->setStatus(scanning ? M8DeviceStatus::scanning
                                              : M8DeviceStatus::disconnected);
        // Scan Now stays while it has the focus: hiding it would send the focus elsewhere.
        if (m_rescan && screen == Screen::noCard)
            m_rescan->setVisible(!scanning || m_rescan->hasFocus());
        return;
    }
    m_screen = screen;
    m_title = title;
    m_message = message;
    // The focus on the old page, or in the panel going, goes to its place on the new one, made
    // beside it first so that the focus never passes through the controls around them.
    QWidget *const oldPanel = m_panel;
    // The place must be read while the old page still stands and holds the focus; once it is
    // hidden the answer is lost.
    QWidget *const oldScreen = m_messageScreen;
    KeyboardFocus::Place place =
        oldScreen ? KeyboardFocus::placeIn(*oldScreen) : KeyboardFocus::Place{};
    // A place in the panel has no counterpart on the message page, so index 0 sends the focus to
    // the page's first stop, the heading. For a focus on an old message page the index read above
    // is kept.
    if (oldPanel && KeyboardFocus::placeIn(*oldPanel).index >= 0)
        place = {nullptr, 0, {}};
    // Forgets the panel and its id together. If the same card comes back, showPanel() then builds
    // a new panel for it.
    m_panel = nullptr;
    m_panelCard.clear();
    m_rescan = nullptr;
    m_statusBadge = nullptr;
    auto *page = new QWidget(this);
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(24, 24, 24, 24);
    auto *column = new QVBoxLayout;
    // Equal stretches above and below keep the column in the middle of the height.
    outer->addStretch(1);
    outer->addLayout(column);
    outer->addStretch(1);
    const auto centred = [column](QWidget *widget) {
        column->addWidget(widget, 0, Qt::AlignHCenter);
    };
    const auto displayFont = [] { return Theme::current().m8Typography().displayFont(); };
    // The page's first stop, where the focus lands as it opens: its title and what to do, both
    // in its name (a screen reader speaks no description of a label).
    const auto heading = [&displayFont](const QString &words, const QString &what) {
        auto *line = new LineText(words, {displayFont, ink0()});
        // The heading is made a stop although it is plain text, so a keyboard user lands on the
        // explanation before the button. The message's line breaks become spaces in the name.
        line->setTabStop(true);
        line->setAccessibleName(words + QStringLiteral(". ") +
                                QString(what).replace(QLatin1Char('\n'), u' '));
        return line;
    };

    if (screen == Screen::scanError) {
        column->setSpacing(12);
        centred(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 45,
                               ink(Texts::Colour::err)));
        centred(heading(m_title, m_message));
        auto *text =
            new WrappedText(m_message, {[] { return body(); }, ink(Texts::Colour::ink2), 0, 400});
        text->setMaximumWidth(400);
        centred(text);
        m_rescan = new M8GhostButton(QStringLiteral("Retry"), QStringLiteral("arrow.clockwise"));
    } else {
        column->setSpacing(16);
        centred(new SDCardIcon(false, 1.0));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(6);
        texts->addWidget(heading(m_title, m_message), 0, Qt::AlignHCenter);
        for (const QString &line : Texts::noCardMessage(status))
            texts->addWidget(bodyLine(line, ink(Texts::Colour::ink2)), 0, Qt::AlignHCenter);
        column->addLayout(texts);
        m_statusBadge =
            new M8StatusBadge(scanning ? M8DeviceStatus::scanning : M8DeviceStatus::disconnected);
        centred(m_statusBadge);
        m_rescan = new M8GhostButton(QStringLiteral("Scan Now"), QStringLiteral("arrow.clockwise"));
        // Hidden before it has a parent: shown then, it would open as a window of its own.
        if (scanning)
            m_rescan->hide();
    }
    connect(m_rescan, &M8GhostButton::clicked, this, &BackupView::rescan);
    centred(m_rescan);
    m_messageScreen = page;
    // The old page is still in the layout at this point and leaves it last, in dropPages().
    m_layout->addWidget(page, 1);
    page->show();
    // The place was read from the old page or set for the panel, so it is pointed at the new page
    // before the restore. This has to come after show(), since a hidden widget cannot take the
    // focus.
    place.area = page;
    KeyboardFocus::restore(place);
    dropPages(*m_layout, {oldPanel, oldScreen});
}

} // namespace quillo

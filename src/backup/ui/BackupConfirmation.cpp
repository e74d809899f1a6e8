/*
 * Builds the box that asks whether a card's backup may start, and the click-to-open sections
 * inside it. The buttons are made once, in the constructor, while refresh() throws away the facts
 * above them and builds new ones from the view model and the settings. Presses go the other way:
 * the buttons call the model, and the model's change signals lead back to refresh(). What must
 * survive a rebuild, such as which sections stand open and whether Confirm still awaits the focus,
 * is kept in members of the box.
 */
#include "backup/ui/BackupConfirmation.h"

#include "backup/BackupViewModel.h"
#include "backup/ui/BackupCardPanel.h"
#include "backup/ui/BackupCardWidgets.h"
#include "backup/ui/FolderSelectionList.h"
#include "core/AppSettings.h"
#include "design/Decoration.h"
#include "design/Theme.h"
#include "design/components/BusyIndicator.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8Badge.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/SymbolView.h"

#include <QBoxLayout>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace quillo {

using namespace BackupCardWidgets;
namespace Texts = BackupCardTexts;

namespace {

// Returns the picked folder, or nothing when the dialog is dismissed or ends without a selection.
// The dialog is modal and lives on the stack, so the call blocks until the user answers.
std::optional<QString> chooseWithDialog(QWidget *parent, const QString &title,
                                        const QString &message, const QString &prompt)
{
    // Qt's own dialog, so that the message shows.
    QFileDialog dialog(parent, title);
    // Set ahead of the other properties, as Qt asks: a native dialog has no Qt grid to which the
    // message could be added.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    // rowCount() is the index of the first free row: in a grid of 4 rows the text goes to row 4,
    // below the rest and across its full width. Without a grid the dialog still works, only
    // without the message.
    if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout())) {
        auto *text = new QLabel(message);
        text->setWordWrap(true);
        grid->addWidget(text, grid->rowCount(), 0, 1, grid->columnCount());
    }
    // The list is checked as well as the answer, since constFirst() needs one that is not empty.
    if (KeyboardFocus::runModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

// The row comes back without a parent. Its widgets get theirs when the caller adds it to a layout
// that sits on a widget, so the caller must add it.
QHBoxLayout *iconText(const QString &symbol, const QString &text, const ColourFn &colourFn)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(3);
    auto *icon = new SymbolView(symbol, 10, colourFn);
    // The words beside it say what it shows.
    markAsDecoration(*icon);
    row->addWidget(icon);
    row->addWidget(monoLine(text, 9, colourFn));
    return row;
}

} // namespace

// The header must be filled before it is passed in: the click filters go to the descendants it has
// at this moment, and a child added later would not toggle the section. Both widgets become
// children through the layout, so the disclosure owns them.
BackupDisclosure::BackupDisclosure(QWidget *header, QWidget *content, QWidget *parent)
    : QWidget(parent), m_header(header), m_content(content)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *headerRow = new QHBoxLayout;
    m_headerRow = headerRow;
    headerRow->setSpacing(6);
    m_chevron = new SymbolView(QStringLiteral("chevron.right"), 9, ink(Texts::Colour::ink2));
    markAsDecoration(*m_chevron);
    headerRow->addWidget(m_chevron);
    headerRow->addWidget(header);
    headerRow->addStretch(1);
    column->addLayout(headerRow);
    column->addWidget(content);
    content->setVisible(false);
    // A mouse event goes to the innermost widget under the pointer, so the chevron, the header and
    // its descendants each need the filter. The stretch to their right has none, and a click there
    // does nothing.
    m_chevron->installEventFilter(this);
    header->installEventFilter(this);
    for (QWidget *child : header->findChildren<QWidget *>())
        child->installEventFilter(this);
    // Tab reaches the section, but a click on it does not move the focus here.
    setFocusPolicy(Qt::TabFocus);
}

// May be called with the state it already has: the chevron and the content are set again, but
// assistive technology is told only of a real change.
void BackupDisclosure::setExpanded(bool expanded)
{
    const bool changed = expanded != m_expanded;
    m_expanded = expanded;
    // The member is a plain QWidget pointer; the cast holds because the constructor puts a
    // SymbolView there.
    static_cast<SymbolView *>(m_chevron)->setName(expanded ? QStringLiteral("chevron.down")
                                                           : QStringLiteral("chevron.right"));
    m_content->setVisible(expanded);
    if (changed)
        accessibleStateChanged();
}

QString BackupDisclosure::accessibleFallbackName() const
{
    return accessibleWordsIn(m_header);
}

// Collapsed is the exact opposite of expanded, so a reader never finds both set or neither.
void BackupDisclosure::addAccessibleStates(QAccessible::State &state) const
{
    state.expandable = true;
    state.expanded = m_expanded;
    state.collapsed = !m_expanded;
}

// Toggles when the left button is released and returns true, which ends the event here, before the
// watched widget handles it. Other events take their usual way.
bool BackupDisclosure::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        setExpanded(!m_expanded);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void BackupDisclosure::keyPressEvent(QKeyEvent *event)
{
    if (KeyboardFocus::isPress(*event)) {
        setExpanded(!m_expanded);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Paints the focus ring and nothing else; the header and the content are child widgets that paint
// themselves.
void BackupDisclosure::paintEvent(QPaintEvent *)
{
    if (!KeyboardFocus::showsRing(*this))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::current().m8Accent(), 2));
    // The pen is 2 wide and centred on its path, so the path is drawn in by 1 to keep the stroke
    // within the row. For a row 200 by 16 the path runs from 1 to 199 and from 1 to 15, and the
    // ink ends at the row's edges.
    painter.drawRoundedRect(QRectF(m_headerRow->geometry()).adjusted(1, 1, -1, -1), 4, 4);
}

// Whether the ring shows is decided in paintEvent(), so a change of focus has to ask for a
// repaint.
void BackupDisclosure::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void BackupDisclosure::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

// Keeps references to the panel and its view model, which must both outlive the box. The question
// handed to the base is empty until the first refresh() sets it.
BackupConfirmation::BackupConfirmation(BackupCardPanel &panel, QWidget *parent)
    : M8QuestionBox({}, parent), m_panel(panel)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    BackupViewModel &vm = panel.vm();

    // The facts' place comes first in the tree, so that Tab reaches them before the buttons.
    m_factsArea = new QWidget(this);
    (new QVBoxLayout(m_factsArea))->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_factsArea);
    // The buttons stay while the facts above them are built anew, and so does the focus on them.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new M8GhostButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // Capturing this reference by value copies the SDCard itself, so Cancel and Confirm go on
    // answering for the card as it was when the box was made.
    const SDCard &card = panel.card();
    connect(m_cancel, &M8GhostButton::clicked, this,
            [&vm, card] { vm.run().cancelBackupRequest(card); });
    buttons->addWidget(m_cancel);
    m_destinationButton = new M8GhostButton(QString());
    m_destinationButton->setObjectName(QStringLiteral("destinationButton"));
    // One button with two jobs. m_overrideBadge, as the last refresh() left it, picks between
    // them, so the press does what the title on show says.
    connect(m_destinationButton, &M8GhostButton::clicked, this, [this] {
        if (m_overrideBadge)
            useDefaultDestination();
        else
            chooseDestination();
    });
    buttons->addWidget(m_destinationButton);
    m_confirm = new M8PrimaryButton(QStringLiteral("Confirm"), QStringLiteral("play.fill"));
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    connect(m_confirm, &M8PrimaryButton::clicked, this,
            [&vm, card] { vm.run().startBackup(card); });
    buttons->addWidget(m_confirm);
    m_column->addLayout(buttons);

    // None of these connections looks at which card or setting changed: a change to another card
    // rebuilds these facts too. refresh() must therefore be harmless to call at any time.
    connect(&vm.run(), &BackupRun::destinationOverrideChanged, this, &BackupConfirmation::refresh);
    connect(&vm, &BackupViewModel::cardBackupInfoChanged, this, &BackupConfirmation::refresh);
    for (auto signal :
         {&BackupCardContent::cardDiffLoadingChanged, &BackupCardContent::cardDiffSummaryChanged})
        connect(&vm.content(), signal, this, &BackupConfirmation::refresh);
    for (auto signal :
         {&BackupCardSelection::cardFoldersChanged, &BackupCardSelection::cardSongsChanged})
        connect(&vm.selection(), signal, this, &BackupConfirmation::refresh);
    connect(&vm.settings(), &AppSettings::settingChanged, this, &BackupConfirmation::refresh);
    // Comes last, because refresh() fills m_factsArea and sets the titles and states of the
    // buttons, which have to exist by then.
    refresh();
}

// While Confirm is disabled the wish is only noted in m_confirmAwaited; refresh() acts on it once
// it enables the button.
bool BackupConfirmation::takeFocus()
{
    if (m_confirm->isEnabled()) {
        KeyboardFocus::focus(*m_confirm, Qt::OtherFocusReason);
        return true;
    }
    m_confirmAwaited = true;
    return false;
}

// Works in a fixed order: save the open sections and the focus, build the new facts, update the
// buttons, put the new facts in, restore the focus, drop the old facts. The disclosures and the
// list are replaced each time, so a pointer from changeDisclosure() or selectionList() must not be
// kept across a refresh.
void BackupConfirmation::refresh()
{
    BackupViewModel &vm = m_panel.vm();
    const AppSettings &settings = vm.settings();
    const SDCard &card = m_panel.card();
    const QString id = m_panel.cardID();
    // A section missing from the last round leaves its flag alone. If the user opened the changes
    // and a new analysis then takes the section away, it comes back open with the next summary.
    if (m_changes)
        m_changesOpen = m_changes->isExpanded();
    if (m_selection)
        m_selectionOpen = m_selection->isExpanded();
    QWidget *const old = m_facts;
    // Read while the old facts are still in place. The first refresh has none and carries an empty
    // place along.
    const KeyboardFocus::Place place = old ? KeyboardFocus::placeIn(*old) : KeyboardFocus::Place{};
    m_facts = new QWidget;
    auto *facts = new QVBoxLayout(m_facts);
    facts->setContentsMargins(0, 0, 0, 0);
    facts->setSpacing(8);
    // These point into the old facts, and the branches below set them only when their section is
    // built. Left alone, they would lead to widgets about to be deleted.
    m_changes = m_selection = nullptr;
    m_list = nullptr;
    m_changeTexts.clear();
    m_changeRows.clear();
    m_selectionTitle.reset();

    const bool overridden = vm.run().destinationOverride().contains(id);
    const QString folder =
        overridden ? vm.run().destinationOverride().value(id) : settings.backupBaseURL();
    m_destination = Texts::destinationLine(folder, card.setFolderName());
    // The question is the same text as the first line of the facts, so a reader hears the
    // destination that is shown.
    setQuestion(m_destination);
    m_overrideBadge = overridden;
    auto *line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(bodyLine(m_destination, ink0(), Qt::ElideMiddle), 1);
    if (overridden)
        line->addWidget(new M8Badge(QStringLiteral("FULL · EXTERNAL"), M8Tone::accent, true));
    facts->addLayout(line);

    m_rotation = BackupViewModel::rotationText(settings.rotateBackups(), settings.keepCount());
    facts->addWidget(monoLine(m_rotation, 9, ink(Texts::Colour::ink2)));

    // Loading is asked first, so a summary left from an earlier analysis stays out of sight while
    // a new one runs. With neither, no line is added and m_changeTexts stays empty.
    if (vm.content().cardDiffLoading().contains(id)) {
        m_changeTexts = {QStringLiteral("Analyzing changes…")};
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(new BusyIndicator);
        row->addWidget(monoLine(m_changeTexts.first(), 9, ink(Texts::Colour::ink2)));
        row->addStretch(1);
        facts->addLayout(row);
    } else if (vm.content().cardDiffSummary().contains(id)) {
        const BackupCardContent::DiffSummary summary = vm.content().cardDiffSummary().value(id);
        if (Texts::isEmpty(summary)) {
            m_changeTexts = {QStringLiteral("No changes detected")};
            auto *row = iconText(QStringLiteral("checkmark.circle"), m_changeTexts.first(),
                                 ink(Texts::Colour::ok));
            row->setSpacing(6);
            row->addStretch(1);
            facts->addLayout(row);
        } else {
            const Texts::DiffTotals totals = Texts::diffTotals(summary);
            m_changeTexts = Texts::changeLabelTexts(totals);
            auto *label = new QWidget;
            auto *groups = new QHBoxLayout(label);
            groups->setContentsMargins(0, 0, 0, 0);
            groups->setSpacing(8);
            // The order here must match that of changeLabelTexts(), which has to give one text for
            // each count above zero.
            const struct {
                int count;
                const char *symbol;
                Texts::Colour colour;
            } kinds[] = {{totals.added, "plus.circle.fill", Texts::Colour::ok},
                         {totals.modified, "pencil.circle.fill", Texts::Colour::warn},
                         {totals.deleted, "minus.circle.fill", Texts::Colour::err}};
            // Moves on only for a kind that is shown. With 3 added, 0 modified and 2 deleted, the
            // added icon takes text 0, modified is passed over and the deleted icon takes text 1.
            int text = 0;
            for (const auto &kind : kinds)
                if (kind.count > 0)
                    groups->addLayout(iconText(QLatin1String(kind.symbol), m_changeTexts.at(text++),
                                               ink(kind.colour)));
            auto *rows = new QWidget;
            auto *rowsColumn = new QVBoxLayout(rows);
            rowsColumn->setContentsMargins(0, 0, 0, 0);
            rowsColumn->setSpacing(4);
            for (const auto &diff : summary.folders) {
                auto *row = new QHBoxLayout;
                row->setSpacing(8);
                auto *name = monoLine(diff.name, 9, ink0(), QFont::Normal, Qt::ElideRight);
                // One width for the names lets the counts of the rows start at the same place; a
                // longer name is elided.
                name->setFixedWidth(80);
                row->addWidget(name);
                const QStringList counts = Texts::changeRowTexts(diff);
                for (const QString &count : counts) {
                    // The sign that begins the text picks the colour: + for added, ~ for modified,
                    // and whatever else counts as deleted.
                    const Texts::Colour colour =
                        count.startsWith(QLatin1Char('+'))   ? Texts::Colour::ok
                        : count.startsWith(QLatin1Char('~')) ? Texts::Colour::warn
                                                             : Texts::Colour::err;
                    row->addWidget(monoLine(count, 9, ink(colour)));
                }
                row->addStretch(1);
                rowsColumn->addLayout(row);
                m_changeRows.append(QStringList{diff.name} + counts);
            }
            // The label has its icons and words by now, as the disclosure looks for its click
            // targets when it is made.
            m_changes = new BackupDisclosure(label, rows);
            m_changes->setObjectName(QStringLiteral("changesDisclosure"));
            m_changes->setExpanded(m_changesOpen);
            facts->addWidget(m_changes);
        }
    }

    // A card unknown to the map gives an empty list, and so no section.
    const QList<FolderSelection> folders = vm.selection().cardFolders().value(id);
    // With an override there is no folder choice to show: chooseDestination() selects every folder
    // along with setting it.
    if (!overridden && !folders.isEmpty() && vm.cardBackupInfo().contains(id)) {
        const int selected = static_cast<int>(std::count_if(
            folders.cbegin(), folders.cend(), [](const FolderSelection &f) { return f.selected; }));
        const QList<SongItem> songs = vm.selection().cardSongs().value(id);
        // Songs are counted over the whole card. With 2 of 5 folders selected and 7 songs picked,
        // the title is made from 2, 5 and 7.
        const int picked = static_cast<int>(std::count_if(
            songs.cbegin(), songs.cend(), [](const SongItem &s) { return s.selected; }));
        m_selectionTitle =
            Texts::folderSelectionTitle(selected, static_cast<int>(folders.size()), picked,
                                        vm.selection().usesSongSelection(id));
        m_list = new FolderSelectionList(m_panel);
        m_selection = new BackupDisclosure(bodyLine(*m_selectionTitle, ink0()), m_list);
        m_selection->setObjectName(QStringLiteral("selectionDisclosure"));
        m_selection->setExpanded(m_selectionOpen);
        facts->addWidget(m_selection);
    }

    if (overridden) {
        m_destinationButton->setTitle(QStringLiteral("Use Default"));
        m_destinationButton->setSystemImage(QStringLiteral("arrow.uturn.backward"));
        m_destinationButton->setToolTip(
            QStringLiteral("Drop the external destination override and write to the default "
                           "backups folder instead."));
    } else {
        m_destinationButton->setTitle(QStringLiteral("Change Destination…"));
        m_destinationButton->setSystemImage(QStringLiteral("folder"));
        m_destinationButton->setToolTip(
            QStringLiteral("Write this backup to a different folder (e.g. an external drive). "
                           "One-shot override — not a permanent settings change."));
    }
    // A dimmed Confirm says why, beside it and to a reader.
    m_refusal = card.kind == SDCard::Kind::m8 ? vm.selection().selectionRefusal(id) : std::nullopt;
    // Only an M8 card is asked for a refusal. A card of another kind has none, so its Confirm is
    // enabled.
    const bool enabled = !m_refusal;
    if (m_refusal)
        facts->addWidget(monoLine(*m_refusal, 9, ink(Texts::Colour::warn)));
    // Without a refusal the empty text clears the reason a former refresh may have left.
    m_confirm->setAccessibleDescription(m_refusal.value_or(QString()));
    m_confirm->setEnabled(enabled);
    setOpacity(m_confirm, enabled ? 1.0 : 0.5);

    // The new facts show before the old ones go, so that a focus among them moves straight
    // to its place in the new ones.
    static_cast<QVBoxLayout *>(m_factsArea->layout())->insertWidget(0, m_facts);
    // The layout would show the widget only later, from the event loop, but restore() needs it
    // visible now to hand it the focus.
    m_facts->show();
    KeyboardFocus::restore({m_facts, place.index, place.name});
    if (old) {
        // Hidden at once so that old and new facts do not stand together. Deletion waits for the
        // event loop, because a widget among the old facts may be the one whose signal led to this
        // refresh.
        old->hide();
        old->deleteLater();
    }
    // Confirm, once it may be pressed, takes the focus its step was given and left nowhere.
    if (m_confirmAwaited && enabled) {
        // The wish is spent here even when the focus has gone elsewhere meanwhile, so a later
        // refresh does not pull it away from the user.
        m_confirmAwaited = false;
        if (window()->focusWidget() == nullptr)
            KeyboardFocus::focus(*m_confirm, Qt::OtherFocusReason);
    }
}

void BackupConfirmation::keyPressEvent(QKeyEvent *event)
{
    // Goes through the Cancel button's own press instead of calling the model, so both ways give
    // the same answer. The event is accepted to keep a parent from acting on the same key.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        m_cancel->accessiblePress();
        return;
    }
    M8QuestionBox::keyPressEvent(event);
}

void BackupConfirmation::chooseDestination()
{
    // A hook set on the panel takes the place of the dialog and gets the same four arguments.
    const auto &hook = m_panel.hooks().chooseFolder;
    const QString title = QStringLiteral("Choose a destination for this backup");
    const QString message = Texts::chooserMessage(m_panel.card().setFolderName());
    const QString prompt = QStringLiteral("Use as destination");
    const std::optional<QString> folder = hook ? hook(window(), title, message, prompt)
                                               : chooseWithDialog(window(), title, message, prompt);
    // A dismissed dialog and an empty path are treated alike: override and selection stay as they
    // were.
    if (!folder || folder->isEmpty())
        return;
    BackupViewModel &vm = m_panel.vm();
    vm.run().setDestinationOverride(m_panel.cardID(), *folder);
    vm.selection().selectAllFolders(m_panel.cardID());
}

// Passing no folder drops the override. The folder selection is not touched here, so this method
// does not undo what chooseDestination() selected.
void BackupConfirmation::useDefaultDestination()
{
    m_panel.vm().run().setDestinationOverride(m_panel.cardID(), std::nullopt);
}

} // namespace quillo

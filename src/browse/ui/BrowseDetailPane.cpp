/*
 * Keeps the one child pane that matches the state of the browse session. Session signals all lead
 * to follow(), which copies the state into Inputs, lets choose() pick the content and compares the
 * result with what is on show. Only when they differ does it retire the old pane, have makePane()
 * build the next one and announce it. m_choice, m_browser and m_pane describe the same pane and
 * are set together there. The setters store their value first, so that panes made later receive it
 * too.
 */
#include "browse/ui/BrowseDetailPane.h"

#include "audio/AudioPlayerService.h"
#include "browse/BrowseRowMarks.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/BrowseTypes.h"
#include "browse/ui/BrowseView.h"
#include "browse/ui/FilePreview.h"
#include "browse/ui/PendingEditsPanel.h"
#include "browse/ui/SetPanel.h"
#include "browse/ui/VersionPanel.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8Rule.h"

#include <QBoxLayout>
#include <QPainter>

namespace quillo {

// MARK: choice

BrowseDetailPane::Inputs BrowseDetailPane::Inputs::of(const BrowseSessionViewModel &session)
{
    // A plain copy of the state, so choose() needs no session. The two URLs stay empty unless
    // their flag is set.
    Inputs inputs;
    inputs.pendingSetName = session.pendingEdits().pendingSetName();
    inputs.availableSets = session.availableSets();
    inputs.selectedSetID = session.sets().selectedSetID();
    if (const auto &selection = session.selection()) {
        inputs.hasSelection = true;
        inputs.versionURL = selection->versionURL;
    }
    if (const auto &mac = session.macSelection()) {
        inputs.hasMacSelection = true;
        inputs.macURL = mac->url;
    }
    inputs.hasBrowser = session.browser() != nullptr;
    return inputs;
}

BrowseDetailPane::Choice BrowseDetailPane::choose(const Inputs &inputs)
{
    // A pending name that matches no available set is no dead end: the rules below still apply.
    // With name "A", sets "B" and "C" and a selected sample set, the result is the sample set.
    if (inputs.pendingSetName) {
        for (const BackupSet &set : inputs.availableSets) {
            if (set.folderName == *inputs.pendingSetName)
                return {Content::pendingEdits, set.folderName, set};
        }
    }
    // follow() compares identities as text, so the UUID must be spelled the same way every time.
    if (inputs.selectedSetID)
        return {Content::sampleSet, inputs.selectedSetID->toString(QUuid::WithoutBraces).toUpper(),
                std::nullopt};
    // The reader is required here and in the next rule because makePane() dereferences it without
    // a check.
    if (inputs.hasSelection && inputs.hasBrowser)
        return {Content::version, inputs.versionURL, std::nullopt};
    if (inputs.hasMacSelection && inputs.hasBrowser)
        return {Content::macFolder, inputs.macURL, std::nullopt};
    return {};
}

// MARK: pane

BrowseDetailPane::BrowseDetailPane(BrowseSessionViewModel &session, AppSettings &settings,
                                   std::shared_ptr<EditManifestStore> editStore,
                                   CardRegistry &cards, QWidget *parent)
    : QWidget(parent), m_session(session), m_settings(settings), m_editStore(std::move(editStore)),
      m_cards(cards)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // One loop serves the three signals because their member pointers have the same type.
    for (auto signal :
         {&BrowseSessionViewModel::availableSetsChanged, &BrowseSessionViewModel::selectionChanged,
          &BrowseSessionViewModel::browserChanged})
        connect(&session, signal, this, &BrowseDetailPane::follow);
    connect(&session.sets(), &BrowseSetsModel::selectedSetIDChanged, this,
            &BrowseDetailPane::follow);
    connect(&session.pendingEdits(), &BrowsePendingEdits::pendingEditsChanged, this,
            &BrowseDetailPane::follow);
    // No signal has come yet, so the first pane is made by hand. m_made is still false, which
    // makes follow() build even the empty state.
    follow();
}

BrowseDetailPane::~BrowseDetailPane() = default;

VersionPanel *BrowseDetailPane::versionPanel() const
{
    // Null when another kind of pane shows, so callers test the result instead of content().
    return qobject_cast<VersionPanel *>(m_pane.data());
}

PendingEditsPanel *BrowseDetailPane::pendingEditsPanel() const
{
    return qobject_cast<PendingEditsPanel *>(m_pane.data());
}

void BrowseDetailPane::setListLayout(const BrowseListLayout &layout)
{
    if (layout == m_layout)
        return;
    // Stored before it is handed on, since makePane() reads it for later panes. At most one of the
    // two casts below succeeds, as both look at m_pane.
    m_layout = layout;
    if (VersionPanel *panel = versionPanel())
        panel->setListLayout(m_layout);
    if (SetPanel *panel = setPanel())
        panel->setListLayout(m_layout);
}

SetPanel *BrowseDetailPane::setPanel() const
{
    return qobject_cast<SetPanel *>(m_pane.data());
}

void BrowseDetailPane::forwardSetRequests(VersionPanel &panel)
{
    // Signal to signal: the list and the preview column are children of the panel, and whoever
    // holds this pane needs to know neither.
    connect(panel.list(), &VersionPanelList::setRequested, this, &BrowseDetailPane::setRequested);
    connect(panel.previewColumn(), &VersionPanelPreviewColumn::setRequested, this,
            &BrowseDetailPane::setRequested);
}

void BrowseDetailPane::follow()
{
    const Choice choice = choose(Inputs::of(m_session));
    // The session makes a new reader for each version or folder it shows and keeps it while
    // the place stays: a version pane lives as long as its reader. Until the reader of a new
    // place comes, the pane of the last one stays.
    const auto shows = [](Content content) {
        switch (content) {
        case Content::macFolder:
            return Content::version;
        default:
            return content;
        }
    };
    // A folder pane and a version pane are both a VersionPanel over a reader, so they count as one
    // kind in the comparison.
    const bool reads = shows(choice.content) == Content::version;
    const BackupBrowserViewModel *browser = reads ? m_session.browser() : nullptr;
    // A reading pane is judged by its reader, the empty state by its kind alone, the others by
    // identity too.
    const bool same =
        m_made && shows(choice.content) == shows(m_choice.content) &&
        (reads ? browser == m_browser
               : shows(choice.content) == Content::empty || choice.identity == m_choice.identity);
    if (same) {
        // If the selection moves from X to Y while the reader is still X's, the pane stays and
        // m_choice must go on naming X. The browserChanged signal for Y's reader then runs this
        // again and replaces the pane. The reader is not null here, because choose() gives reading
        // content only with one.
        if (!reads || browser->versionURL() == choice.identity)
            m_choice = choice;
        return;
    }
    m_made = true;
    m_choice = choice;
    m_browser = browser;
    retire(m_pane);
    m_pane = makePane(choice);
    layout()->addWidget(m_pane);
    // At once, not when the layout's queued show comes.
    m_pane->show();
    // Last, so that a receiver finds the new choice and pane in place.
    Q_EMIT paneChanged();
}

void BrowseDetailPane::setChipPreviewFactory(VersionPanel::ChipPreviewFactory factory)
{
    m_makeChipPreview = std::move(factory);
    if (VersionPanel *panel = versionPanel())
        panel->setChipPreviewFactory(m_makeChipPreview);
}

void BrowseDetailPane::setEditStore(std::shared_ptr<EditManifestStore> editStore)
{
    if (editStore == m_editStore)
        return;
    m_editStore = std::move(editStore);
    // Every pane but the empty state holds the store: the one shown is made again over it.
    if (m_made && m_choice.content != Content::empty) {
        // Forgetting that a pane was made defeats the comparison in follow(), which would
        // otherwise keep the pane for an unchanged choice.
        m_made = false;
        follow();
    }
}

QWidget *BrowseDetailPane::makePane(const Choice &choice)
{
    // The optionals and the reader are dereferenced unchecked below. That holds only because
    // follow() has just derived the choice from the same session state, so call this from nowhere
    // else without choosing first.
    switch (choice.content) {
    case Content::pendingEdits:
        return new PendingEditsPanel(m_session.pendingEdits(), *choice.pendingSet, m_editStore,
                                     m_settings, this);
    case Content::version: {
        const BrowseVersionSelection &selection = *m_session.selection();
        auto *panel = new VersionPanel(m_session, m_settings, *m_session.browser(),
                                       {selection.backupSet, selection.version, std::nullopt},
                                       m_editStore, m_cards, this);
        panel->setListLayout(m_layout);
        panel->setChipPreviewFactory(m_makeChipPreview);
        forwardSetRequests(*panel);
        return panel;
    }
    case Content::macFolder: {
        const BrowseMacSelection &mac = *m_session.macSelection();
        // Same panel as for a version, but the place has no version and carries the folder
        // selection instead.
        auto *panel =
            new VersionPanel(m_session, m_settings, *m_session.browser(),
                             {mac.backupSet, std::nullopt, mac}, m_editStore, m_cards, this);
        panel->setListLayout(m_layout);
        panel->setChipPreviewFactory(m_makeChipPreview);
        forwardSetRequests(*panel);
        return panel;
    }
    case Content::sampleSet: {
        auto *panel = new SetPanel(m_session.sets(), m_session, m_settings,
                                   *m_session.sets().selectedSetID(), m_editStore, this);
        panel->setListLayout(m_layout);
        connect(panel, &SetPanel::setRequested, this, &BrowseDetailPane::setRequested);
        return panel;
    }
    // Leaves the switch for the shared return. Without a default label the compiler can warn when
    // a new Content has no case.
    case Content::empty:
        break;
    }
    return makeEmptyState();
}

QWidget *BrowseDetailPane::makeEmptyState()
{
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("browseEmptyState"));
    auto *columns = new QHBoxLayout(row);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    // Made without a parent: adding it to the row's layout gives it one, and so its owner.
    auto *ask = new QWidget;
    auto *stack = new QVBoxLayout(ask);
    stack->addStretch();
    stack->addWidget(new LineText(QStringLiteral("SELECT A VERSION"),
                                  {&EmptyPreview::titleFont, &EmptyPreview::titleInk}),
                     0, Qt::AlignHCenter);
    stack->addStretch();
    // The stretch of 1 gives this side all the width that the rule and the fixed preview column
    // leave.
    columns->addWidget(ask, 1);
    columns->addWidget(new M8Rule(Qt::Vertical));
    auto *preview = new EmptyPreview;
    preview->setFixedWidth(int(BrowseSplit::kPreviewColumn));
    columns->addWidget(preview);
    return row;
}

void BrowseDetailPane::retire(QWidget *pane)
{
    // Nothing to retire when the first pane is made.
    if (!pane)
        return;
    // The pane may be handling the event that replaced it, and its reader may be gone already:
    // it hears no more of the session and goes once control is back in the event loop.
    layout()->removeWidget(pane);
    pane->hide();
    const QObject *senders[] = {&m_session, &m_session.rowMarks(), &m_session.audition().player()};
    QList<QObject *> receivers = pane->findChildren<QObject *>();
    // findChildren() returns descendants at all depths but not the pane itself, which may listen
    // as well.
    receivers.append(pane);
    for (const QObject *sender : senders) {
        for (QObject *receiver : std::as_const(receivers))
            QObject::disconnect(sender, nullptr, receiver, nullptr);
    }
    pane->deleteLater();
}

} // namespace quillo

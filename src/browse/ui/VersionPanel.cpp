/*
 * Builds the pane of one chosen place from a search row, a header, a list and a preview column,
 * and keeps them in step. Changes in the search or the browser lead to refreshSearchState(), which
 * updates the titles and summaries and refits the columns when the need for badge room changes.
 * Requests to add files to a card come from the header, the list or a preview and meet in
 * showAddToCard(), which keeps one sheet and its request at a time.
 */
#include "browse/ui/VersionPanel.h"

#include "browse/AddToCardViewModel.h"
#include "browse/BackupBrowserViewModel.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/AddToCardSheet.h"
#include "browse/ui/VersionPanelHeader.h"
#include "browse/ui/VersionPanelSearch.h"
#include "core/AppSettings.h"
#include "design/components/M8ScrollCatcher.h"
#include "design/components/M8SearchField.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QUuid>
#include <QVBoxLayout>

#include <cmath>

namespace quillo {

namespace {

// A badge of this many characters fits beside the name while the list keeps room for one.
constexpr double kReservedBadgeCharacters = 9;
constexpr double kBadgeGap = 10;

} // namespace

QString VersionPanel::scopeNoun(bool isMacFolder)
{
    return isMacFolder ? QStringLiteral("folder") : QStringLiteral("backup");
}

bool VersionPanel::reservesBadgeRoom(BrowseSearchFilter filter, bool isSearching, bool isM8Version)
{
    if (filter == BrowseSearchFilter::history)
        return true;
    return isSearching && isM8Version;
}

BrowseListLayout VersionPanel::listColumnLayout(const BrowseListLayout &layout, bool reservesRoom)
{
    if (!reservesRoom)
        return layout;
    BrowseListLayout fitted = layout;
    // A badge character that was not measured (not a positive finite width) takes no room: the
    // chrome and the gap are kept alone.
    double character = layout.metrics.badgeCharacter;
    if (!std::isfinite(character) || character < 0)
        character = 0;
    // With a character 7.2 wide and a chrome of 12, nine characters take 64.8, rounded up to 65,
    // and the allowance is 65 + 12 + 10 = 87.
    const double allowance =
        std::ceil(kReservedBadgeCharacters * character) + layout.metrics.badgeChrome + kBadgeGap;
    fitted.columns = layout.metrics.fitColumns(layout.width, allowance);
    return fitted;
}

VersionPanel::VersionPanel(BrowseSessionViewModel &session, AppSettings &settings,
                           BackupBrowserViewModel &browser, Place place,
                           std::shared_ptr<EditManifestStore> editStore, CardRegistry &cards,
                           QWidget *parent)
    : QWidget(parent), m_session(session), m_settings(settings), m_browser(browser), m_cards(cards),
      m_place(std::make_unique<Place>(place)), m_editStore(std::move(editStore))
{
    // Reads m_place, which the initializer list has filled by now.
    const bool isMac = isMacFolder();
    m_search = new VersionPanelSearch(session, browser, isMac);
    std::optional<QString> addToCardHelp;
    if (isMac && m_editStore)
        addToCardHelp = VersionPanelHeader::addToCardHelp(settings.cardName(m_place->backupSet));
    m_header = new VersionPanelHeader(
        session, browser, VersionPanelHeader::rootTitle(m_place->macSelection), addToCardHelp);
    m_list = new VersionPanelList(session, settings, browser, place, m_editStore);
    // This moves `place` away, so it must stay after the list has taken its copy; the pane itself
    // goes on using m_place.
    m_previews =
        new VersionPanelPreviewColumn(session, browser, std::move(place), cards,
                                      [this](const QString &url) { requestAddToCard({url}); });
    m_previews->setEditStore(m_editStore);

    auto *listColumn = new QVBoxLayout;
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    listColumn->addWidget(m_search);
    listColumn->addWidget(new M8Rule(Qt::Horizontal));
    listColumn->addWidget(m_header);
    listColumn->addWidget(new M8Rule(Qt::Horizontal));
    // The list takes the height left over by the rows above it.
    listColumn->addWidget(m_list, 1);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addLayout(listColumn, 1);
    row->addWidget(new M8Rule(Qt::Vertical));
    row->addWidget(m_previews);
    // The wheel over a knob of a preview scrolls the preview unless the knob has the focus.
    setKnobWheel(m_previews, M8KnobWheel::scrollViewFirst);

    // The search key of this pane only, wherever its focus is.
    m_searchShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    m_searchShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(m_searchShortcut, &QShortcut::activated, m_search, &VersionPanelSearch::focusField);

    // Down from the field takes the keys into the rows; the field keeps them while it is typed in.
    m_search->field()->setKeyHandler([this](const QKeyEvent &key) {
        // Only a plain Down with rows to enter is taken; any other key is reported as ignored.
        if (key.key() != Qt::Key_Down || key.modifiers() != Qt::NoModifier ||
            m_list->visibleRows().isEmpty())
            return M8SearchField::KeyResult::ignored;
        m_session.requestFocus(BrowseFocusRequest::list);
        return M8SearchField::KeyResult::handled;
    });
    connect(m_header, &VersionPanelHeader::addToCardClicked, this, &VersionPanel::addFolderToCard);
    // The list has built the request and stopped the player already, so this goes straight to the
    // sheet. The store is checked here because showAddToCard() dereferences it.
    connect(m_list, &VersionPanelList::addToCardRequested, this,
            [this](const AddToCardRequest &request) {
                if (isMacFolder() && m_editStore)
                    showAddToCard(request);
            });
    // The loop works because the three signals have the same member pointer type.
    for (const auto signal :
         {&BrowseSearchModel::searchQueryChanged, &BrowseSearchModel::searchFilterChanged,
          &BrowseSearchModel::searchResultsChanged})
        connect(&session.search(), signal, this, &VersionPanel::refreshSearchState);
    connect(&browser, &BackupBrowserViewModel::readingChanged, this,
            &VersionPanel::refreshSearchState);
    connect(&browser, &BackupBrowserViewModel::sampleIndexChanged, this,
            &VersionPanel::refreshSearchState);
    // Pulls the present state in, since the signals above report later changes only. The layout is
    // then applied explicitly, because the refresh does so only when the need for badge room
    // differs from its initial false.
    refreshSearchState();
    applyListLayout();
}

// Defined here because the header only declares AddToCardRequest, and unique_ptr needs the
// complete type to delete it.
VersionPanel::~VersionPanel() = default;

bool VersionPanel::isMacFolder() const
{
    return m_place->macSelection.has_value();
}

void VersionPanel::setListLayout(const BrowseListLayout &layout)
{
    if (layout == m_layout)
        return;
    m_layout = layout;
    applyListLayout();
}

void VersionPanel::setChipPreviewFactory(ChipPreviewFactory factory)
{
    m_previews->setChipPreviewFactory(std::move(factory));
}

void VersionPanel::refreshSearchState()
{
    const bool searching = m_session.search().isSearching();
    const BrowseSearchFilter filter = m_session.search().searchFilter();
    m_header->setModifiedTitle(VersionPanelSearch::modifiedColumnTitle(filter, searching));
    // The values are matched by position, so their order must follow the fields of the parameter
    // type.
    const std::optional<QString> summary = VersionPanelSearch::summary(
        {searching, filter, m_browser.isTreeComplete(), isMacFolder(),
         m_session.search().isIndexing(), m_session.search().searchTruncated(),
         m_session.search().searchHits().size()});
    m_header->setSummary(summary);
    m_search->setResultsSummary(summary);
    const bool reserves = reservesBadgeRoom(filter, searching, m_browser.isM8Version());
    // Search changes that leave the need for badge room as it was do not refit the columns.
    if (reserves != m_reservesBadgeRoom) {
        m_reservesBadgeRoom = reserves;
        applyListLayout();
    }
}

void VersionPanel::applyListLayout()
{
    // Wide or narrow is judged before the badge refit.
    const BrowseColumns &columns = m_layout.columns;
    // Wide means that all three optional columns are there. Taken from the fitted layout, the
    // answer could change just because badge room is reserved when a search starts.
    m_search->setWide(columns.kind && columns.size && columns.modified);
    const BrowseListLayout fitted = listColumnLayout(m_layout, m_reservesBadgeRoom);
    m_header->setListLayout(fitted);
    m_list->setListLayout(fitted);
}

void VersionPanel::requestAddToCard(const QStringList &urls)
{
    if (!isMacFolder() || !m_editStore || m_session.isShownFolderGone())
        return;
    m_session.audition().player().stop();
    // The new id ties the sheet to this request, so that its closing can be told from that of
    // another.
    showAddToCard({QUuid::createUuid(), urls, *m_place->macSelection, m_session.openedUnpacked()});
}

void VersionPanel::addFolderToCard()
{
    // Needed although requestAddToCard() checks it too: at the top folder the selection is
    // dereferenced below, before that call is made.
    if (!isMacFolder())
        return;
    const QList<FileNode> &path = m_session.path();
    requestAddToCard({path.isEmpty() ? m_place->macSelection->url : path.last().url});
}

std::optional<AddToCardRequest> VersionPanel::addRequest() const
{
    if (!m_addRequest)
        return std::nullopt;
    // A copy, so the caller can keep it after the sheet has closed and the stored request is gone.
    return *m_addRequest;
}

AddToCardSheet *VersionPanel::addToCardSheet() const
{
    // The QPointer turns null by itself when the sheet is destroyed.
    return m_addSheet;
}

// The store must not be null here; both callers check it first.
void VersionPanel::showAddToCard(const AddToCardRequest &request)
{
    // An earlier sheet is replaced. Its deletion is deferred to the event loop, so it is destroyed
    // after the new request has been stored.
    if (m_addSheet) {
        m_addSheet->close();
        m_addSheet->deleteLater();
    }
    m_addSheet = new AddToCardSheet(
        std::make_unique<AddToCardViewModel>(request, *m_editStore, m_settings.ditherOnExport(),
                                             AddToCardViewModel::Services::standard()),
        m_settings.cardName(m_place->backupSet), this);
    // Closing must delete the sheet, as the request is cleared by its destroyed signal and not by
    // the close itself.
    m_addSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_addRequest = std::make_unique<AddToCardRequest>(request);
    // Closing the sheet, whichever way, ends the request.
    connect(m_addSheet, &QObject::destroyed, this, [this, id = request.id] {
        if (m_addRequest && m_addRequest->id == id)
            m_addRequest.reset();
    });
    m_addSheet->open();
}

} // namespace quillo

/*
 * Picks the one preview widget the column shows and swaps it when the file or its kind of preview
 * changes. The connected session and search signals end in refresh(), which collects the inputs,
 * lets choose() rank them and joins the choice and the file's url into a key. Only a key that
 * differs from the shown one has makePreview() build a new widget, so repeated signals cost
 * little. The chip factory and the edit store are not part of the key, so their setters clear it
 * to force a rebuild.
 */
#include "browse/ui/VersionPanelPreviewColumn.h"

#include "browse/BackupBrowserViewModel.h"
#include "browse/BrowseNodeKind.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/BrowseTypes.h"
#include "browse/ui/AddToSetMenu.h"
#include "browse/ui/FilePreview.h"
#include "browse/ui/SamplePreview.h"
#include "browse/ui/SongPreview.h"

#include <QFileInfo>
#include <QMenu>
#include <QVBoxLayout>

namespace quillo {

// The first match wins, so the order of the tests is the rule: a file that fits several kinds gets
// the earliest one.
VersionPanelPreviewColumn::Choice VersionPanelPreviewColumn::choose(const ChoiceInputs &inputs)
{
    if (inputs.previewOverride)
        return Choice::overrideSample;
    // Past this test a file is sure to be selected, which the dereference below relies on.
    if (!inputs.selectedNode || inputs.selectedNode->isDirectory)
        return Choice::empty;
    const FileNode &node = *inputs.selectedNode;
    // Both conditions are needed: an m8s file shown outside an M8 version goes on to the later
    // tests and, matching none of them, gets the plain file preview.
    if (inputs.isM8Version && BrowseNodeKind::lowerExtension(node.name) == u"m8s")
        return Choice::song;
    if (BrowseNodeKind::isChipTune(node))
        return Choice::chipTune;
    // Tested ahead of the audio check, since an edited sample is normally an audio file too and
    // would otherwise lose its history preview.
    if (inputs.hasHistoryEntry)
        return Choice::historySample;
    if (BrowseNodeKind::isAudioFile(node))
        return Choice::sample;
    return Choice::file;
}

QString VersionPanelPreviewColumn::backLabel(const std::optional<FileNode> &selectedNode)
{
    return QStringLiteral("← BACK TO ") +
           (selectedNode ? selectedNode->name : QStringLiteral("song")).toUpper();
}

VersionPanelPreviewColumn::VersionPanelPreviewColumn(
    BrowseSessionViewModel &session, BackupBrowserViewModel &browser, VersionPanelList::Place place,
    CardRegistry &cards, std::function<void(const QString &url)> addFileToCard, QWidget *parent)
    : QWidget(parent), m_session(session), m_browser(browser),
      m_place(std::make_unique<VersionPanelList::Place>(std::move(place))), m_cards(cards),
      m_addFileToCard(std::move(addFileToCard))
{
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // One signal may follow another for a single user action; refresh() returns early when the key
    // is unchanged, so the preview is not rebuilt twice.
    for (const auto signal : {&BrowseSessionViewModel::previewOverrideChanged,
                              &BrowseSessionViewModel::selectedNodeChanged})
        connect(&session, signal, this, &VersionPanelPreviewColumn::refresh);
    for (const auto signal :
         {&BrowseSearchModel::searchFilterChanged, &BrowseSearchModel::searchResultsChanged})
        connect(&session.search(), signal, this, &VersionPanelPreviewColumn::refresh);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // exec() blocks until the menu closes, and the unique_ptr deletes the menu right after, so
        // menus do not pile up as children of the column.
        const std::unique_ptr<QMenu> menu(contextMenu());
        if (menu)
            menu->exec(mapToGlobal(at));
    });
    refresh();
}

QMenu *VersionPanelPreviewColumn::contextMenu()
{
    const std::optional<FileNode> node = contextNode();
    if (!node)
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    // QMenu::addMenu() takes no ownership of a submenu, hence the new menu is also handed to
    // forNode() as its last argument. Until release() the unique_ptr keeps hold of the menu.
    menu->addMenu(AddToSetMenu::forNode(
        m_session.sets(), *node,
        [this](const QString &url) {
            Q_EMIT setRequested(SetSheetRequest::newSet(std::nullopt, url));
        },
        menu.get()));
    return menu.release();
}

VersionPanelPreviewColumn::~VersionPanelPreviewColumn() = default;

void VersionPanelPreviewColumn::setChipPreviewFactory(ChipPreviewFactory factory)
{
    m_makeChipPreview = std::move(factory);
    // Only a chip tune's preview depends on the factory. For any other choice the key stays, and
    // refresh() leaves the shown preview with its state.
    if (m_choice == Choice::chipTune)
        m_shownKey.reset();
    refresh();
}

void VersionPanelPreviewColumn::setEditStore(std::shared_ptr<EditManifestStore> editStore)
{
    m_editStore = std::move(editStore);
    // These three choices are the ones makeSamplePreview() serves, where the store is used.
    // Clearing the key rebuilds such a preview even though its file is the same.
    if (m_choice == Choice::overrideSample || m_choice == Choice::historySample ||
        m_choice == Choice::sample)
        m_shownKey.reset();
    refresh();
}

std::optional<FileNode> VersionPanelPreviewColumn::contextNode() const
{
    std::optional<FileNode> node = m_session.previewOverride();
    if (!node)
        node = m_session.selectedNode();
    // Checked after the fallback, so it covers the override and the selection alike. An override
    // hides a selected folder: the menu then acts on the override.
    if (node && node->isDirectory)
        return std::nullopt;
    return node;
}

void VersionPanelPreviewColumn::refresh()
{
    const std::optional<FileNode> &selected = m_session.selectedNode();
    // An entry alone is not enough: with another search filter on, the same edited file shows as a
    // plain sample. The middle test guards the access to the selection's url.
    const bool history = m_session.search().searchFilter() == BrowseSearchFilter::history &&
                         selected && m_session.search().historyEntry(selected->url).has_value();
    const Choice choice =
        choose({m_session.previewOverride(), selected, m_browser.isM8Version(), history});
    // With no override and no selection this is a default FileNode, which makePreview() does not
    // read for the empty choice.
    const FileNode node = choice == Choice::overrideSample ? *m_session.previewOverride()
                          : selected                       ? *selected
                                                           : FileNode();
    // One preview per file and choice; the override's back link also names the selection.
    QString key = QString::number(int(choice)) + u'\n' + node.url;
    if (choice == Choice::overrideSample)
        key += u'\n' + backLabel(selected);
    // For example, a sample "/a/k.wav" has the key "5", a line break and the url; once the history
    // search finds an entry for it the key starts with "4" and the preview is rebuilt. m_preview
    // is a QPointer, so a preview deleted elsewhere reads as null and is made again.
    if (key == m_shownKey && m_preview)
        return;
    m_shownKey = key;
    m_choice = choice;
    if (m_preview) {
        // Later: the old preview may hold the button whose click got here.
        layout()->removeWidget(m_preview);
        // deleteLater() waits for the event loop, so the old preview is hidden now to keep it from
        // showing beside the new one.
        m_preview->hide();
        m_preview->deleteLater();
    }
    m_preview = makePreview(choice, node);
    // The previews built here get no parent in makePreview(); adding them to the layout makes the
    // column their owner.
    layout()->addWidget(m_preview);
}

QWidget *VersionPanelPreviewColumn::makePreview(Choice choice, const FileNode &node)
{
    switch (choice) {
    case Choice::empty:
        return new EmptyPreview;
    case Choice::song:
        return new SongPreview(node, m_browser, m_session, m_cards);
    case Choice::chipTune:
        // The factory may be unset, or may return null for a file it has no preview for; both
        // cases go on to the plain file preview.
        if (m_makeChipPreview) {
            if (QWidget *chip = m_makeChipPreview(node, m_place->backupSet))
                return chip;
        }
        return new FilePreview(node, m_session);
    case Choice::overrideSample:
    case Choice::historySample:
    case Choice::sample:
        return makeSamplePreview(choice, node);
    case Choice::file:
        break;
    }
    return new FilePreview(node, m_session);
}

QWidget *VersionPanelPreviewColumn::makeSamplePreview(Choice choice, const FileNode &node)
{
    SamplePreview::Inputs inputs;
    inputs.node = node;
    // The column's own tree is the default; only a history sample replaces it below.
    inputs.browser = &m_browser;
    if (choice == Choice::overrideSample) {
        // Dropping the override lets choose() fall back to the selected file, usually the song
        // named in the label.
        inputs.backTarget =
            SamplePreview::BackTarget{backLabel(m_session.selectedNode()),
                                      [this] { m_session.setPreviewOverride(std::nullopt); }};
    } else if (choice == Choice::historySample) {
        // An edited sample may come from another place than the one shown, so its browser is
        // looked up through the entry's origin. Without an entry, a context or a browser in it,
        // the folder holding the file is used: "/a/b/kick.wav" asks for "/a/b".
        const std::optional<BrowseHistoryEntry> entry = m_session.search().historyEntry(node.url);
        std::optional<BrowseHistoryContext> context =
            entry ? m_session.search().historyContext(entry->origin) : std::nullopt;
        if (context && context->browser)
            inputs.browser = context->browser;
        else
            inputs.browser = m_session.search().historyBrowser(QFileInfo(node.url).absolutePath(),
                                                               /*isMacFolder=*/true);
    } else if (m_place->macSelection && m_addFileToCard) {
        // Reached by plain samples only, and only in a folder of this computer. The callback and
        // the url are captured by copy, so the action does not depend on `node`, which is a
        // reference.
        inputs.onAddToCard = [add = m_addFileToCard, url = node.url] { add(url); };
    }
    // Asked once while the preview is built. The action itself reads m_editStore when it runs, so
    // it uses the store set at that moment.
    if (m_session.canOpenSampleEditor()) {
        inputs.onOpenInEditor = [this, node] {
            m_session.openSampleEditor(VersionPanelList::editorRequest(
                m_session, &m_browser, *m_place, m_editStore, node));
        };
    }
    return new SamplePreview(std::move(inputs), m_session);
}

} // namespace quillo

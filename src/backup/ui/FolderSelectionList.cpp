/*
 * Shows a card's folders and songs as a mirror of the panel's BackupCardSelection. A click goes to
 * the model, the model signals a change, and refresh() clears the rows and builds them again from
 * the model's lists. The constructor makes the fixed header and the empty m_rows layout, which
 * refresh() and addSongBlock() then fill. The hashes and text members record what the last rebuild
 * showed, and the accessors answer from them.
 */
#include "backup/ui/FolderSelectionList.h"

#include "backup/BackupViewModel.h"
#include "backup/ui/BackupCardPanel.h"
#include "backup/ui/BackupCardWidgets.h"
#include "core/FileSizeText.h"
#include "design/Theme.h"
#include "design/components/BusyIndicator.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Toggle.h"
#include "design/components/SymbolView.h"

#include <QBoxLayout>

namespace quillo {

using namespace BackupCardWidgets;
namespace Texts = BackupCardTexts;

namespace {

const QString kSongs = QStringLiteral("Songs");

// The returned row has no parent: the caller must add it to a layout, which then gives the buttons
// their parent widget. It ends after the second button, so callers append a count or a stretch.
QHBoxLayout *buttonRow(M8GhostButton *all, M8GhostButton *none)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(all);
    row->addWidget(none);
    return row;
}

} // namespace

FolderSelectionList::FolderSelectionList(BackupCardPanel &panel, QWidget *parent)
    : QWidget(parent), m_panel(panel)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_all = new M8GhostButton(QStringLiteral("All"));
    m_none = new M8GhostButton(QStringLiteral("None"));
    auto *header = buttonRow(m_all, m_none);
    header->addStretch(1);
    header->setContentsMargins(0, 0, 0, 4);
    column->addLayout(header);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(4);
    column->addLayout(m_rows);

    // The click handlers refer to the model's selection object itself, not to this local name, so
    // that object must outlive the list.
    BackupCardSelection &selection = panel.vm().selection();
    const QString id = panel.cardID();
    connect(m_all, &M8GhostButton::clicked, this,
            [&selection, id] { selection.selectAllFolders(id); });
    connect(m_none, &M8GhostButton::clicked, this,
            [&selection, id] { selection.deselectAllFolders(id); });
    for (auto signal :
         {&BackupCardSelection::cardFoldersChanged, &BackupCardSelection::cardSongsChanged,
          &BackupCardSelection::folderSizesLoadedChanged})
        connect(&selection, signal, this, &FolderSelectionList::refresh);
    refresh();
}

std::optional<QString> FolderSelectionList::folderSizeText(const QString &name) const
{
    // A name that is not listed gives the same nullopt as a folder still being measured.
    return m_sizes.value(name);
}

void FolderSelectionList::refresh()
{
    BackupCardSelection &selection = m_panel.vm().selection();
    const QString id = m_panel.cardID();
    // Must be read before the rows go: the control with the focus may be among those cleared, and
    // restore() needs its place at the end.
    const KeyboardFocus::Place place = KeyboardFocus::placeIn(*this);
    clearLayout(m_rows);
    m_folderToggles.clear();
    m_songToggles.clear();
    m_sizes.clear();
    // These pointed into the rows just cleared. They stay null unless addSongBlock() gets as far
    // as its buttons, so callers must expect null while songs load or no song block is shown.
    m_allSongs = m_noSongs = nullptr;
    m_songsLoading = false;
    m_songCount.reset();

    const QList<FolderSelection> folders = selection.cardFolders().value(id);
    for (const FolderSelection &folder : folders) {
        auto *block = new QVBoxLayout;
        block->setSpacing(0);
        auto *rowWidget = new QWidget;
        auto *row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto *toggle = new M8Toggle;
        toggle->setOn(folder.selected);
        const QUuid folderID = folder.id;
        // Connected after setOn(), so that showing the model's state cannot come back as a toggle
        // of it. The ID is captured by value because the folder list ends with this call.
        connect(toggle, &M8Toggle::toggled, this,
                [&selection, id, folderID] { selection.toggleFolder(id, folderID); });
        row->addWidget(toggle);
        row->addWidget(bodyLine(folder.name, ink0()));
        row->addStretch(1);
        // Three cases: a known size is shown; without one, "—" stands once the card is in
        // folderSizesLoaded(); until then a busy indicator is shown and m_sizes holds nullopt.
        if (folder.size) {
            m_sizes.insert(folder.name, fileSizeText(*folder.size));
            row->addWidget(monoLine(fileSizeText(*folder.size), 9, ink(Texts::Colour::ink2)));
        } else if (selection.folderSizesLoaded().contains(id)) {
            m_sizes.insert(folder.name, QStringLiteral("—"));
            row->addWidget(monoLine(QStringLiteral("—"), 9, ink(Texts::Colour::ink3)));
        } else {
            m_sizes.insert(folder.name, std::nullopt);
            row->addWidget(new BusyIndicator);
        }
        // Disabling the row widget takes its toggle with it. The song block hangs on `block`,
        // outside this widget, so a locked Songs folder neither disables nor dims its songs.
        if (folder.locked) {
            rowWidget->setEnabled(false);
            setOpacity(rowWidget, 0.5);
        }
        m_folderToggles.insert(folder.name, toggle);
        block->addWidget(rowWidget);
        if (folder.name == kSongs && !folder.selected)
            addSongBlock(block);
        m_rows->addLayout(block);
    }

    m_note = Texts::referencedSamplesNote(folders, selection.referencedSamplePaths(id));
    if (m_note) {
        auto *note = new QHBoxLayout;
        note->setSpacing(6);
        note->setContentsMargins(0, 4, 0, 0);
        const auto accent = [] { return Theme::current().m8AccentText(); };
        note->addWidget(new SymbolView(QStringLiteral("link"), 10, accent));
        note->addWidget(monoLine(*m_note, 9, accent));
        note->addStretch(1);
        m_rows->addLayout(note);
    }
    showAdded(m_rows);
    // Restored last, when the new controls are in place to take the focus.
    KeyboardFocus::restore(place);
}

void FolderSelectionList::addSongBlock(QVBoxLayout *block)
{
    BackupCardSelection &selection = m_panel.vm().selection();
    const QString id = m_panel.cardID();
    auto *songs = new QVBoxLayout;
    songs->setContentsMargins(20, 0, 0, 0);
    songs->setSpacing(4);
    block->addLayout(songs);
    // A missing entry means the songs are still to come; an empty list is a loaded one and gives
    // the header and count with no rows beneath. value() alone would make both look alike.
    if (!selection.cardSongs().contains(id)) {
        m_songsLoading = true;
        auto *loading = new QHBoxLayout;
        loading->setContentsMargins(0, 4, 0, 0);
        loading->addWidget(new BusyIndicator);
        loading->addWidget(monoLine(QStringLiteral("Loading songs…"), 9, ink(Texts::Colour::ink2)));
        loading->addStretch(1);
        songs->addLayout(loading);
        return;
    }
    const QList<SongItem> list = selection.cardSongs().value(id);
    m_allSongs = new M8GhostButton(QStringLiteral("All"));
    m_noSongs = new M8GhostButton(QStringLiteral("None"));
    connect(m_allSongs, &M8GhostButton::clicked, this,
            [&selection, id] { selection.selectAllSongs(id); });
    connect(m_noSongs, &M8GhostButton::clicked, this,
            [&selection, id] { selection.selectNoSongs(id); });
    auto *header = buttonRow(m_allSongs, m_noSongs);
    header->setContentsMargins(0, 4, 0, 0);
    m_songCount = Texts::songCountText(list);
    header->addWidget(monoLine(*m_songCount, 9, ink(Texts::Colour::ink2)));
    header->addStretch(1);
    songs->addLayout(header);
    for (const SongItem &song : list) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *toggle = new M8Toggle;
        toggle->setOn(song.selected);
        const QUuid songID = song.id;
        connect(toggle, &M8Toggle::toggled, this,
                [&selection, id, songID] { selection.toggleSong(id, songID); });
        row->addWidget(toggle);
        row->addWidget(monoLine(song.name, 9, ink0()));
        if (!song.samplePaths.isEmpty())
            row->addWidget(monoLine(Texts::songSamplesText(song), 9,
                                    [] { return Theme::current().m8AccentText(); }));
        row->addStretch(1);
        if (song.size)
            row->addWidget(monoLine(fileSizeText(*song.size), 9, ink(Texts::Colour::ink2)));
        // Songs are looked up by name, so of two with the same name the later one answers; the
        // toggles themselves work by ID.
        m_songToggles.insert(song.name, toggle);
        songs->addLayout(row);
    }
}

} // namespace quillo

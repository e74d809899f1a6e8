#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace quillo {

class BackupCardPanel;
class M8GhostButton;
class M8Toggle;

// What a backup of an M8 card copies: its top-level folders with their sizes, the songs of an
// unselected "Songs" folder, and the note on samples the chosen songs bring along. Keeps no
// selection of its own; every control calls the model. GUI thread.
class FolderSelectionList : public QWidget
{
public:
    explicit FolderSelectionList(BackupCardPanel &panel, QWidget *parent = nullptr);

    M8Toggle *folderToggle(const QString &name) const { return m_folderToggles.value(name); }
    M8Toggle *songToggle(const QString &name) const { return m_songToggles.value(name); }
    // The size column of a folder: a size, "—", or nothing while it is measured.
    std::optional<QString> folderSizeText(const QString &name) const;
    M8GhostButton *allFoldersButton() const { return m_all; }
    M8GhostButton *noFoldersButton() const { return m_none; }
    M8GhostButton *allSongsButton() const { return m_allSongs; }
    M8GhostButton *noSongsButton() const { return m_noSongs; }
    bool showsSongsLoading() const { return m_songsLoading; }
    // "3 of 12"; nothing without a song block.
    std::optional<QString> songCountText() const { return m_songCount; }
    std::optional<QString> samplesNote() const { return m_note; }

    void refresh();

private:
    void addSongBlock(QVBoxLayout *block);

    BackupCardPanel &m_panel;
    QVBoxLayout *m_rows;
    M8GhostButton *m_all;
    M8GhostButton *m_none;
    M8GhostButton *m_allSongs = nullptr;
    M8GhostButton *m_noSongs = nullptr;
    QHash<QString, M8Toggle *> m_folderToggles;
    QHash<QString, M8Toggle *> m_songToggles;
    QHash<QString, std::optional<QString>> m_sizes;
    bool m_songsLoading = false;
    std::optional<QString> m_songCount;
    std::optional<QString> m_note;
};

} // namespace quillo

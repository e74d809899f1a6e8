#pragma once

#include "browse/BrowseSessionViewModel.h"
#include "browse/BrowseTypes.h"
#include "browse/FileNode.h"
#include "core/BackupSet.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace quillo {

// What a chip tune's preview has read of the tune, for its controls.
struct ChipTuneFacts {
    ChipKind kind = ChipKind::module;
    int channels = 0; // channels or voices
    int songs = 1;
    int startSong = 1;
    // The length of a song (numbered from 1) in seconds, when known.
    std::function<std::optional<double>(int song)> songLength;
};

// The live playback and render controls of one chip tune: transport, playhead, window, song,
// chip, mutes and "Open in Editor". They hold no state of their own: everything shown follows
// from the facts, the tune's stored settings and the browse session, and is redrawn whenever
// the session or the settings store publishes a change. GUI thread.
class ChipControls : public QWidget
{
    Q_OBJECT

public:
    // `session` must outlive the controls.
    ChipControls(FileNode node, BrowseSessionViewModel &session, std::optional<BackupSet> backupSet,
                 BrowseSessionViewModel::OpenInEditor openInEditor, QWidget *parent = nullptr);
    ~ChipControls() override;

    // Absent while the preview loads or after it failed to read the tune.
    void setFacts(std::optional<ChipTuneFacts> facts);
    const std::optional<ChipTuneFacts> &facts() const { return m_facts; }
    const FileNode &node() const { return m_node; }

private:
    void refresh();

    FileNode m_node;
    BrowseSessionViewModel &m_session;
    std::optional<BackupSet> m_backupSet;
    BrowseSessionViewModel::OpenInEditor m_openInEditor;
    std::optional<ChipTuneFacts> m_facts;
};

} // namespace quillo

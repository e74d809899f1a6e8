#pragma once

#include "browse/ui/ChipControls.h"
#include "browse/ui/ChipPreview.h"

#include <optional>

namespace quillo {

// The BROWSE preview of an Amiga TFMX tune: its title, the chip controls, Format, Songs,
// Voices, the first song's Length, the companion sample file under Samples, and Size. GUI
// thread.
class TFMXPreview : public ChipPreview
{
public:
    // `chip` must outlive the preview.
    TFMXPreview(FileNode node, BrowseChipPreviews &chip, std::optional<BackupSet> backupSet,
                BrowseChipPreviews::OpenInEditor openInEditor,
                ChipPreviewReaders readers = ChipPreviewReaders::of(ChipTuneService()),
                QWidget *parent = nullptr);

    // The tune's name as it is; the file name when there is no tune or its name is empty.
    static QString displayTitle(const std::optional<TFMXInfo> &info, const QString &fileName);
    // What the chip controls get of a loaded tune: at least one voice; song n lasts entry n of
    // the durations (0 past them), at least half a second.
    static ChipTuneFacts chipFacts(const TFMXInfo &info);
    // The first song's length in seconds; 0 without durations.
    static double firstSongSeconds(const TFMXInfo &info);

    const std::optional<TFMXInfo> &info() const { return m_info; }
    // The companion sample file's name; nothing when the tune holds its samples or before the
    // folder was looked at (Samples reads "…" until then, off the GUI thread, and does not wait
    // for the info).
    const std::optional<QString> &samplesName() const { return m_samplesName; }

protected:
    void clearFacts() override;
    void startLoad() override;
    void showFacts() override;

private:
    std::optional<TFMXInfo> m_info;
    std::optional<QString> m_samplesName;
    bool m_samplesKnown = false;
};

} // namespace quillo

#pragma once

#include "browse/ui/ChipControls.h"
#include "browse/ui/ChipPreview.h"

#include <optional>

namespace quillo {

class M8GhostButton;

// The BROWSE preview of a tracker module: its title, the chip controls, Type, Channels, Length,
// Samples and Size, and "Open Samples", which opens the module like a folder of its instrument
// samples. GUI thread.
class ModulePreview : public ChipPreview
{
    Q_OBJECT

public:
    // `chip` must outlive the preview.
    ModulePreview(FileNode node, BrowseChipPreviews &chip, std::optional<BackupSet> backupSet,
                  BrowseChipPreviews::OpenInEditor openInEditor,
                  ChipPreviewReaders readers = ChipPreviewReaders::of(ChipTuneService()),
                  QWidget *parent = nullptr);

    // "%d:%02d" of `seconds` rounded to whole seconds (halves away from zero), minutes not
    // folded into hours: 59.5 reads 1:00, 3725 reads 62:05. A length that is not a finite
    // number of seconds within the 64-bit range reads 0:00.
    static QString lengthText(double seconds);
    // The module's title without the spaces and tabs around it; the file name when there is
    // no module or its title is empty.
    static QString displayTitle(const std::optional<ModuleInfo> &info, const QString &fileName);
    // What the chip controls get of a loaded module: one song, lasting its duration but at
    // least half a second.
    static ChipTuneFacts chipFacts(const ModuleInfo &info);

    const std::optional<ModuleInfo> &info() const { return m_info; }
    M8GhostButton *openSamplesButton() const { return m_openSamples; }

protected:
    void clearFacts() override { m_info.reset(); }
    void startLoad() override;
    void showFacts() override;

private:
    std::optional<ModuleInfo> m_info;
    M8GhostButton *m_openSamples;
};

} // namespace quillo

#pragma once

#include "browse/ui/ChipControls.h"
#include "browse/ui/ChipPreview.h"

#include <optional>

namespace quillo {

class LineText;

// The BROWSE preview of a C64 SID tune: its name and author, the chip controls, Released,
// Tunes, Chip, Format and Size. GUI thread.
class SIDPreview : public ChipPreview
{
public:
    // `chip` must outlive the preview.
    SIDPreview(FileNode node, BrowseChipPreviews &chip, std::optional<BackupSet> backupSet,
               BrowseChipPreviews::OpenInEditor openInEditor,
               ChipPreviewReaders readers = ChipPreviewReaders::of(ChipTuneService()),
               QWidget *parent = nullptr);

    // The chip the tune asks for: "6581", "8580" or "ANY", after "<chips> × " for two or more.
    static QString chipText(const SIDTune &tune);
    // "PSID v2", "RSID v3".
    static QString formatText(const SIDTune &tune);
    // The tune's name as it is; the file name when there is no tune or its name is empty.
    static QString displayTitle(const std::optional<SIDTune> &tune, const QString &fileName);
    // What the chip controls get of a loaded tune: three voices per chip, its songs, lengths
    // unknown.
    static ChipTuneFacts chipFacts(const SIDTune &tune);

    const std::optional<SIDTune> &tune() const { return m_tune; }
    // Shown only for a loaded tune whose author is not empty.
    LineText *authorLine() const { return m_author; }

protected:
    void clearFacts() override { m_tune.reset(); }
    void startLoad() override;
    void showFacts() override;

private:
    std::optional<SIDTune> m_tune;
    LineText *m_author;
};

} // namespace quillo

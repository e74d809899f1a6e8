#pragma once

#include "browse/FileNode.h"
#include "samples/SampleMetadata.h"

#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace quillo {

// The small text role's font, in the preview's facts and around them.
QFont previewSmallFont();

class BackupBrowserViewModel;
class BrowseSessionViewModel;
class LineText;
class M8AccentButton;
class M8GhostButton;
class M8StatRow;
class SamplePreviewViewModel;
class SaveACopyRow;
class WrappedText;

// What the sample preview knows of its file: a fact per row, FORMAT to MODIFIED, once the facts
// are read; "loading metadata…" while they are; nothing after a failed read. GUI thread.
class SamplePreviewFacts : public QWidget
{
public:
    struct Fact {
        QString label;
        QString value;

        bool operator==(const Fact &) const = default;
    };
    // The rows for `metadata`: BIT DEPTH and MODIFIED only when known.
    static std::vector<Fact> facts(const SampleMetadata &metadata);

    // `model` must outlive the block.
    explicit SamplePreviewFacts(SamplePreviewViewModel &model, QWidget *parent = nullptr);

    // The rows on screen, in order.
    std::vector<M8StatRow *> rows() const { return m_rows; }
    LineText *loadingLine() const { return m_loading; }

private:
    void refresh();

    SamplePreviewViewModel &m_model;
    QVBoxLayout *m_column;
    std::vector<M8StatRow *> m_rows;
    LineText *m_loading;
};

// The sample preview's actions: "Add to Card…" (when the caller offers it), Save a Copy, and,
// while songs or instruments of the version use the file, a copy of them in a new folder with
// the reveal of the last one and the last failure. GUI thread.
class SamplePreviewActions : public QWidget
{
public:
    // `session` and `model` must outlive the block; `browser` (the version's reader, none for
    // none) is followed while it lives. Without `onAddToCard` there is no "Add to Card…".
    SamplePreviewActions(FileNode node, BrowseSessionViewModel &session,
                         BackupBrowserViewModel *browser, SamplePreviewViewModel &model,
                         std::function<void()> onAddToCard = {}, QWidget *parent = nullptr);

    M8GhostButton *addToCardButton() const { return m_addToCard; }
    SaveACopyRow *saveACopyRow() const { return m_saveACopy; }
    M8GhostButton *backupButton() const { return m_backup; }
    M8AccentButton *revealButton() const { return m_reveal; }
    LineText *backupFolderLine() const { return m_folder; }
    WrappedText *backupErrorLine() const { return m_error; }

private:
    QStringList songs() const;
    void refresh();

    FileNode m_node;
    QPointer<BackupBrowserViewModel> m_browser;
    SamplePreviewViewModel &m_model;
    M8GhostButton *m_addToCard = nullptr;
    SaveACopyRow *m_saveACopy;
    M8GhostButton *m_backup;
    M8AccentButton *m_reveal;
    LineText *m_folder;
    WrappedText *m_error;
};

} // namespace quillo

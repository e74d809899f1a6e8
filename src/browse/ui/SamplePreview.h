#pragma once

#include "browse/FileNode.h"
#include "browse/SamplePreviewViewModel.h"
#include "design/components/M8Announcement.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace quillo {

class AudioPlayerService;
class BackupBrowserViewModel;
class BrowseSessionViewModel;
class LineText;
class M8Badge;
class M8GhostButton;
class M8PrimaryButton;
class PreviewWaveform;
class SampleEditStore;
class SamplePreviewActions;
class SamplePreviewFacts;
class WrappedText;

// The preview column for one audio file: back link, "── SAMPLE" with EDITED while the editor
// keeps settings for the file, the name and waveform on an LCD panel, Play / Stop with the
// duration, the facts, the songs and instruments of the version that use the file, and the
// actions. One preview per file: it loads the file when first shown and stops the shared player
// when it goes while that plays its file. GUI thread.
class SamplePreview : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWaveformBins = 512;

    struct BackTarget {
        QString label;
        std::function<void()> action;
    };

    struct Inputs {
        FileNode node;
        // The reader of the version or folder holding the file; followed while it lives.
        BackupBrowserViewModel *browser = nullptr;
        std::optional<BackTarget> backTarget;
        // None: no "Add to Card…".
        std::function<void()> onAddToCard;
        // Opens the file in the sample editor; none: no "Edit", and the waveform takes no click.
        std::function<void()> onOpenInEditor;
        // The player to play through; none: the session's shared preview player.
        AudioPlayerService *player = nullptr;
        // Where saved editor settings are asked for; none: the session's store.
        SampleEditStore *editStore = nullptr;
        // Makes the mark before each Used In row (the song glyph); none: no mark.
        std::function<QWidget *()> songGlyph;
        // The model's song copies folder and reveal; none: the Desktop and the file manager.
        std::optional<QString> songBackupBase;
        SamplePreviewViewModel::Reveal reveal;
    };

    // `session` (and a player given in `inputs`) must outlive the preview.
    SamplePreview(Inputs inputs, BrowseSessionViewModel &session, QWidget *parent = nullptr);
    ~SamplePreview() override;

    const FileNode &node() const { return m_inputs.node; }
    SamplePreviewViewModel &model() { return m_model; }
    bool hasSavedEdit() const { return m_hasSavedEdit; }

    LineText *backLink() const { return m_back; }
    M8Badge *editedBadge() const { return m_edited; }
    LineText *nameLine() const { return m_name; }
    PreviewWaveform *waveform() const { return m_waveform; }
    M8PrimaryButton *playButton() const { return m_play; }
    // "Edit"; nullptr when the editor cannot be opened from here.
    M8GhostButton *editButton() const { return m_edit; }
    LineText *durationLine() const { return m_duration; }
    SamplePreviewFacts *facts() const { return m_facts; }
    SamplePreviewActions *actions() const { return m_actions; }
    // The references block: absent outside an M8 version.
    QWidget *references() const { return m_references; }
    // "Checking references…", "Reference check failed: …" or "not used by …".
    WrappedText *referenceNote() const { return m_referenceNote; }
    M8Badge *usageBadge() const { return m_usage; }
    LineText *scanningLine() const { return m_scanning; }
    // The Used In rows' names, in order.
    QStringList usedInNames() const;
    // "Could not read …": the songs and instruments whose uses are not known.
    WrappedText *unreadableNote() const { return m_unreadableNote; }
    WrappedText *loadErrorLine() const { return m_loadError->line(); }
    M8Announcement *loadErrorBox() const { return m_loadError; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshSavedEdit();
    void refreshTransport();
    void refreshWaveform();
    void refreshReferences();
    // The load error, else why the player could not play this sample.
    void refreshLoadError();

    Inputs m_inputs;
    QPointer<BackupBrowserViewModel> m_browser;
    SamplePreviewViewModel m_model;
    bool m_loaded = false;
    bool m_hasSavedEdit = false;
    LineText *m_back = nullptr;
    M8Badge *m_edited;
    LineText *m_name;
    PreviewWaveform *m_waveform;
    M8PrimaryButton *m_play;
    M8GhostButton *m_edit = nullptr;
    LineText *m_duration;
    SamplePreviewFacts *m_facts;
    QWidget *m_references = nullptr;
    WrappedText *m_referenceNote = nullptr;
    bool m_referenceFailed = false;
    M8Badge *m_usage = nullptr;
    LineText *m_scanning = nullptr;
    QWidget *m_usedIn = nullptr;
    QVBoxLayout *m_usedInRows = nullptr;
    std::vector<LineText *> m_usedInNames;
    WrappedText *m_unreadableNote = nullptr;
    QStringList m_shownUsers;
    QString m_usageSpoken; // what uses the sample, as Play's description tells it
    SamplePreviewActions *m_actions;
    M8AnnouncedLine<WrappedText> *m_loadError;
};

} // namespace quillo

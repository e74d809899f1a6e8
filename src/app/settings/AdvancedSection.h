#pragma once

#include "core/ModelWorkers.h"
#include "core/RsyncBinaryInfo.h"
#include "core/RsyncChoice.h"
#include "core/RsyncVersion.h"
#include "design/components/M8SettingsSection.h"

#include <optional>
#include <stop_token>

namespace quillo {

class AppSettings;
class LineText;
class M8Segmented;
class M8SettingsRow;
class SymbolView;

// The "Advanced" section: three switches other parts read, and the rsync in use: which one,
// where it is, its version and whether it has the two features backups rely on. The programs
// are asked on a worker each time the section is built and whenever "rsyncPath" changes; an
// answer for an older path, or after the section is gone, is dropped. GUI thread.
class AdvancedSection : public M8SettingsSection
{
    Q_OBJECT

public:
    // The state of the "rsync version" row.
    struct RsyncInfo {
        enum class Kind { loading, loaded, notExecutable };
        Kind kind = Kind::loading;
        std::optional<RsyncVersion> version; // when loaded
        QString summary;                     // when loaded
        QString reason;                      // when not executable
    };

    // The candidates are found on this machine unless given.
    explicit AdvancedSection(AppSettings &settings, std::optional<RsyncChoice> candidates = {},
                             QWidget *parent = nullptr);
    ~AdvancedSection() override;

    const RsyncChoice &choice() const { return m_choice; }
    const RsyncInfo &rsyncInfo() const { return m_info; }
    const std::optional<RsyncBinaryInfo> &builtInRsync() const { return m_builtIn; }
    const std::optional<RsyncBinaryInfo> &homebrewRsync() const { return m_homebrew; }
    // Writes the candidate's path to "rsyncPath"; nothing when it is absent or `custom`.
    void selectRsyncSource(RsyncChoice::Source source);
    // The probes still running.
    int pendingProbes() const { return m_workers.pending(); }

    static QString familyLabel(const RsyncVersion &version);
    // The texts of the two capability rows for `info`; nothing while loading.
    static std::optional<QString> linkDestStatus(const RsyncInfo &info);
    static std::optional<QString> progressStatus(const RsyncInfo &info);
    // What a version detection of `path` finds. Blocking.
    static RsyncInfo detect(const QString &path, std::stop_token stop);

Q_SIGNALS:
    // The version row changed (a detection ended or started).
    void rsyncInfoChanged();
    // A candidate's probe ended.
    void candidatesProbed();

private:
    void loadRsyncInfo();
    void probeCandidates();
    void showInfo();
    void showCandidates();

    AppSettings &m_settings;
    ModelWorkers m_workers{this};
    RsyncChoice m_choice;
    RsyncInfo m_info;
    std::optional<RsyncBinaryInfo> m_builtIn;
    std::optional<RsyncBinaryInfo> m_homebrew;
    std::stop_source m_versionStop;
    quint64 m_generation = 0;

    M8Segmented *m_picker = nullptr;
    LineText *m_builtInLine = nullptr;
    LineText *m_homebrewLine = nullptr;
    M8SettingsRow *m_pathRow = nullptr;
    LineText *m_pathWell = nullptr;
    LineText *m_summary = nullptr;
    LineText *m_family = nullptr;
    LineText *m_versionState = nullptr;
    struct Capability {
        LineText *text = nullptr;
        SymbolView *symbol = nullptr;
    };
    Capability m_linkDest;
    Capability m_progress;
};

} // namespace quillo

#pragma once

#include "core/ModelWorkers.h"
#include "samples/dsp/SampleProcessing.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace quillo {

class AppSettings;
class RenderProgressFeed;

// Writes the editor's result, the whole sample or one slice, to a WAV file the user chooses.
// Refuses the source file itself (by identity, through links too) and folders inside the
// backups; renders in the background with progress on the editor's feed. GUI thread.
class SampleExportController : public QObject
{
public:
    // What the controller uses of the editor's view model.
    class Editor
    {
    public:
        virtual ~Editor() = default;
        virtual const SampleProcessing &processing() const = 0;
        // The recipe of one slice as a sample of its own; absent without that slice.
        virtual std::optional<SampleProcessing> sliceProcessing(int index) const = 0;
        virtual void setIsExporting(bool exporting) = 0;
        virtual void setRenderError(std::optional<QString> message) = 0;
        virtual RenderProgressFeed &renderFeed() = 0;
    };

    // Asks the user where to save.
    class Chooser
    {
    public:
        virtual ~Chooser() = default;
        // A WAV path chosen under `title`, offering `defaultName`; nothing when cancelled. The
        // chooser itself asks before the path it returns replaces a file.
        virtual std::optional<QString> chooseSavePath(const QString &title,
                                                      const QString &defaultName) = 0;
        // Whether the existing file at `path` may be replaced.
        virtual bool confirmReplace(const QString &path) = 0;
    };

    // `backupBase`: the configured backup base folder, if any. `settings` holds the user's
    // dither choice and must outlive the controller.
    SampleExportController(QString sourceURL, std::optional<QString> backupBase,
                           std::unique_ptr<Chooser> chooser, const AppSettings &settings,
                           QObject *parent = nullptr);
    ~SampleExportController() override;

    // Not owned; the editor clears it (nullptr) before it goes away. Without one every
    // operation does nothing.
    void setEditor(Editor *editor) { m_editor = editor; }
    void setChooser(std::unique_ptr<Chooser> chooser) { m_chooser = std::move(chooser); }

    void exportSample();
    void exportSlice(int index);
    // The checked destination, or nothing (cancelled, or refused with the editor's renderError
    // set).
    std::optional<QString> chooseDestination(const QString &title, const QString &defaultName);
    // Renders `recipe` into `destination` on a worker.
    void runExport(const SampleProcessing &recipe, const QString &destination);
    // "<source name>-slice<index + 1>.wav"
    QString sliceFileName(int index) const;

    const QString &sourceURL() const { return m_sourceURL; }

private:
    struct Shared;

    QString m_sourceURL;
    std::optional<QString> m_backupBase;
    std::unique_ptr<Chooser> m_chooser;
    const AppSettings &m_settings;
    Editor *m_editor = nullptr;
    std::shared_ptr<Shared> m_shared;
    ModelWorkers m_workers{this};
};

} // namespace quillo

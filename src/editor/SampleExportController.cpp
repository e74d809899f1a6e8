/*
 * Exports in two stages: a dialog stage that picks and checks the destination, then a render
 * queued on the event loop and carried out by a worker. The editor can go away while a dialog is
 * open, a call is queued or a render runs, so m_editor is tested again after each of these. The
 * worker uses its own copies of recipe, paths and dither choice, and reports to the editor's feed
 * only under Shared's lock while `alive` is true.
 */
#include "editor/SampleExportController.h"

#include "audio/EditorEngineTypes.h"
#include "core/AppSettings.h"
#include "core/AtomicFileExport.h"
#include "core/ErrorText.h"
#include "samples/SampleRender.h"

#include <QFileInfo>

#include <mutex>

namespace quillo {

// What render workers share with the controller, which may be gone when they end.
struct SampleExportController::Shared {
    std::mutex lock;
    bool alive = true;
};

namespace {

bool hasEmptyTrim(const SampleProcessing &recipe)
{
    // Negated so that NaN bounds count as empty, like an upper bound at or below the lower.
    return !(recipe.trim.upper - recipe.trim.lower > 0);
}

} // namespace

SampleExportController::SampleExportController(QString sourceURL, std::optional<QString> backupBase,
                                               std::unique_ptr<Chooser> chooser,
                                               const AppSettings &settings, QObject *parent)
    : QObject(parent), m_sourceURL(std::move(sourceURL)), m_backupBase(std::move(backupBase)),
      m_chooser(std::move(chooser)), m_settings(settings), m_shared(std::make_shared<Shared>())
{}

SampleExportController::~SampleExportController()
{
    // Workers hold this lock while they report, so this waits for a report in progress; later ones
    // find `alive` false and leave the feed alone.
    const std::lock_guard guard(m_shared->lock);
    m_shared->alive = false;
}

QString SampleExportController::sliceFileName(int index) const
{
    // completeBaseName drops only the last suffix: "kick.v2.wav" with index 0 becomes
    // "kick.v2-slice1.wav".
    return QFileInfo(m_sourceURL).completeBaseName() + QStringLiteral("-slice") +
           QString::number(index + 1) + QStringLiteral(".wav");
}

void SampleExportController::exportSample()
{
    if (!m_editor || hasEmptyTrim(m_editor->processing()))
        return;
    const QString name = QFileInfo(m_sourceURL).completeBaseName() + QStringLiteral("-edit.wav");
    const std::optional<QString> destination =
        chooseDestination(QStringLiteral("Export Sample"), name);
    if (!destination)
        return;
    // The recipe current when the export starts.
    QMetaObject::invokeMethod(
        this,
        [this, path = *destination] {
            // The editor may have been cleared since the call was queued. With `this` as the
            // context object, Qt drops the call if the controller is destroyed first.
            if (m_editor)
                runExport(m_editor->processing(), path);
        },
        Qt::QueuedConnection);
}

void SampleExportController::exportSlice(int index)
{
    if (!m_editor)
        return;
    // Unlike exportSample, this fixes the recipe before the dialog opens, so edits made afterwards
    // do not reach the exported slice.
    const std::optional<SampleProcessing> recipe = m_editor->sliceProcessing(index);
    if (!recipe)
        return;
    const std::optional<QString> destination =
        chooseDestination(QStringLiteral("Export Slice"), sliceFileName(index));
    if (!destination)
        return;
    QMetaObject::invokeMethod(
        this, [this, recipe = *recipe, path = *destination] { runExport(recipe, path); },
        Qt::QueuedConnection);
}

std::optional<QString> SampleExportController::chooseDestination(const QString &title,
                                                                 const QString &defaultName)
{
    if (!m_editor || !m_chooser)
        return std::nullopt;
    std::optional<QString> chosen = m_chooser->chooseSavePath(title, defaultName);
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    QString path = *chosen;
    // "kick.WAV" passes as it is; "kick.aif" becomes "kick.aif.wav".
    if (QFileInfo(path).suffix().toLower() != QLatin1String("wav")) {
        // A name the chooser did not ask about: ask now when it names an existing file.
        path += QStringLiteral(".wav");
        if (QFileInfo(path).exists() && !m_chooser->confirmReplace(path))
            return std::nullopt;
    }
    // The chooser's dialogs may have let the editor go, and the refusals below write to it.
    if (!m_editor)
        return std::nullopt;
    // By identity: a link or a second name of the source is the source.
    if (AtomicFileExport::isSameFile(path, m_sourceURL) ||
        QFileInfo(path).absoluteFilePath() == QFileInfo(m_sourceURL).absoluteFilePath()) {
        m_editor->setRenderError(
            QStringLiteral("Refusing to overwrite the original sample. Choose a different name."));
        return std::nullopt;
    }
    if (m_backupBase) {
        // The message doubles as the verdict: none means the path is allowed.
        if (std::optional<QString> message = destinationInsideBackupsMessage(path, *m_backupBase)) {
            m_editor->setRenderError(std::move(message));
            return std::nullopt;
        }
    }
    return path;
}

void SampleExportController::runExport(const SampleProcessing &recipe, const QString &destination)
{
    // Tested again because exportSample passes the recipe as it stands after the dialog, and its
    // trim may have become empty.
    if (!m_editor || hasEmptyTrim(recipe))
        return;
    m_editor->setIsExporting(true);
    m_editor->setRenderError(std::nullopt);
    RenderProgressFeed *feed = &m_editor->renderFeed();
    const int token = feed->begin();
    // Read here, so the worker never touches m_settings and a change during the render has no
    // effect on it.
    const bool dither = m_settings.ditherOnExport();

    m_workers.run(
        [feed, token, dither, recipe, destination, source = m_sourceURL,
         shared = m_shared](std::stop_token stop) {
            // Progress reaches the feed only while the controller (and so its editor) is there.
            const RenderProgress::Handler report = [feed, token, shared](double fraction) {
                const std::lock_guard guard(shared->lock);
                if (shared->alive)
                    feed->report(fraction, token);
            };
            RenderProgress progress(report);
            std::optional<QString> error;
            try {
                SampleProcessor::render(source, false, recipe, dither, destination, progress, stop);
                // Brings the progress to full when a successful render ended below 1.
                if (progress.reported() < 1)
                    report(1);
            } catch (...) {
                // Whatever was thrown becomes text, so a failed render reaches the same completion
                // handler and the exporting flag is cleared there.
                error = describeException(std::current_exception());
            }
            return error;
        },
        [this, feed, token](const std::optional<QString> &error) {
            if (!m_editor)
                return;
            m_editor->setIsExporting(false);
            // Success writes nothing: the previous error was cleared when the export began.
            if (error)
                m_editor->setRenderError(error);
            // setEditor may have installed another editor during the render; its feed did not
            // issue this token, so it is left alone.
            if (&m_editor->renderFeed() == feed)
                feed->finish(token);
        });
}

} // namespace quillo

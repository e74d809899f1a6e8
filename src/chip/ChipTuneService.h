#pragma once

#include "audio/ChipStreamCommand.h"
#include "audio/ChipStreamTransport.h"
#include "core/UserFacingError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quillo {

// Which helper plays a tune.
enum class ChipTuneKind {
    sid,   // quillo-sid
    tfmx,  // quillo-tfmx, given the prepared mdat file
    module // quillo-render, every other module format
};

// The per-file preview choices of a chip tune.
struct ChipPreviewSettings {
    int song = 1;
    ChipStreamCommand::Model model = ChipStreamCommand::Model::asTune;
};

// Finds and runs the chip helper programs. Helpers are looked for beside the running
// executable, then in <that folder>/../libexec/quillo, at every use. The blocking calls run
// on a worker (ModelWorkers), never on the GUI thread; the rest is any thread.
class ChipTuneService
{
public:
    // A failure with its text for the user ("TOOK TOO LONG", …).
    class Failure : public UserFacingError
    {
    public:
        using UserFacingError::UserFacingError;
        const QString &message() const { return text(); }
        bool operator==(const Failure &other) const { return text() == other.text(); }
    };

    static constexpr qsizetype kFactsOutputCap = 1'048'576;

    ChipTuneService();
    // Looks only in `helperFolders`, in order.
    explicit ChipTuneService(QStringList helperFolders);

    static QStringList defaultHelperFolders();
    static QString helperName(ChipTuneKind kind);
    // The helper's arguments for a live stream of `path`.
    static QStringList streamArguments(ChipTuneKind kind, const QString &path,
                                       const ChipPreviewSettings &settings);

    // The helper's executable, if one is installed.
    std::optional<QString> findHelper(ChipTuneKind kind) const;
    // The helper's executable; throws Failure ("… IS MISSING FROM THE APP") when there is none.
    QString requireHelper(ChipTuneKind kind) const;

    // Blocks. Starts the helper for `path` (absolute) and returns its transport. Throws Failure
    // when the helper is missing and ChipHelperLaunchError when it cannot be started. A caller
    // that does not hand the transport on shuts it down.
    std::shared_ptr<ChipStreamTransport>
    makeStreamTransport(ChipTuneKind kind, const QString &path,
                        const ChipPreviewSettings &settings) const;

    // Blocks until `executable` has ended and returns its standard output. An empty
    // environment, no input; throws Failure: "COULD NOT START THE HELPER", "TOOK TOO LONG"
    // (after SIGTERM, two seconds, SIGKILL), "TOO MUCH OUTPUT" (beyond `outputCap` bytes), or
    // for a non-zero status the last line of its standard error, else "THE HELPER FAILED".
    static QByteArray runHelper(const QString &executable, const QStringList &arguments,
                                qsizetype outputCap, double timeoutSeconds);
    // Blocks. Runs quillo-render with `arguments`.
    QByteArray runRenderHelper(const QStringList &arguments, qsizetype outputCap,
                               double timeoutSeconds) const;
    // Blocks. Finds quillo-tfmx, then calls `arguments` (which may prepare files and throw:
    // nothing is started then) and runs the helper with what it returns (cap 1 MiB).
    QByteArray runTFMXHelper(const std::function<QStringList()> &arguments,
                             double timeoutSeconds) const;

    // The text of a failed run's standard error that names the failure: its last non-empty
    // line, or nothing.
    static std::optional<QString> lastErrorLine(const QByteArray &errors);

private:
    QStringList m_helperFolders;
};

} // namespace quillo

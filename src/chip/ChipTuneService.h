#pragma once

#include "audio/ChipStreamCommand.h"
#include "audio/ChipStreamTransport.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

namespace quillo {

// A helper program that is not where the app looks for it ("… IS MISSING FROM THE APP").
class ChipTuneError : public std::runtime_error
{
public:
    explicit ChipTuneError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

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

// Starts the chip helper programs for live streams. Helpers are looked for beside the running
// executable, then in <prefix>/libexec/quillo. Any thread.
class ChipTuneService
{
public:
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

    // Blocks (run it on a worker). Starts the helper for `path` (absolute) and returns its
    // transport. Throws ChipTuneError when the helper is missing and ChipHelperLaunchError when
    // it cannot be started. A caller that does not hand the transport on shuts it down.
    std::shared_ptr<ChipStreamTransport>
    makeStreamTransport(ChipTuneKind kind, const QString &path,
                        const ChipPreviewSettings &settings) const;

private:
    QStringList m_helperFolders;
};

} // namespace quillo

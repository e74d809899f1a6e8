#pragma once

#include "core/ModelWorkers.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <stop_token>
#include <utility>

namespace quillo {

// Finds the files of a song's samples in the version (or card folder) the song is browsed in,
// off the GUI thread: the song preview shows what it publishes and probes no file itself. One
// per preview, on the GUI thread; a newer request replaces the one still running, whose answer
// is dropped.
class SongSampleResolver : public QObject
{
    Q_OBJECT

public:
    // One sample path of the song, as last resolved.
    struct Sample {
        QString path;
        bool isPresent = false;
        std::optional<QString> file; // what resolvedSampleURL found
        bool operator==(const Sample &) const = default;
    };
    // A sample path and whether the browser found it in the version.
    using Reference = std::pair<QString, bool>;

    explicit SongSampleResolver(QObject *parent = nullptr);

    // The file of a present sample: the first candidate for `path`, seen from `songURL` in the
    // version at `versionURL`, that the version holds by the card's rule (any letter case), in
    // its own spelling with links resolved; none when the sample is not present, the lookup
    // fails or no candidate exists. Blocking: probes the files.
    static std::optional<QString> resolvedSampleURL(const QString &path, bool isPresent,
                                                    const QString &songURL,
                                                    const QString &versionURL);

    // Resolves `references` of the song at `songURL` in the version at `versionURL`, in their
    // order; samples() holds the answer once samplesChanged is emitted.
    void resolve(const QList<Reference> &references, const QString &songURL,
                 const QString &versionURL);
    // The answer to the latest request that ended; empty before the first.
    const QList<Sample> &samples() const { return m_samples; }
    // A request runs; samples() still holds the previous answer.
    bool isResolving() const { return m_resolving; }

Q_SIGNALS:
    // The latest request ended: samples() holds its answer (which may equal the previous one).
    void samplesChanged();

private:
    QList<Sample> m_samples;
    bool m_resolving = false;
    std::stop_source m_request{std::nostopstate};
    // Last: its end requests stop on the running request.
    ModelWorkers m_workers{this};
};

} // namespace quillo

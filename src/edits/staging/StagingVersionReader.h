#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quillo {

// What a stage sheet asks of whoever already reads the backup version a sample lies in (BROWSE's
// tree and sample index), so that the version is not read twice. Each answer comes once, on the
// GUI thread. An empty reader has nothing to give: no tree, and the songs cannot be checked.
struct StagingVersionReader {
    // The version as read: its card path keys and its folders under /Samples.
    struct Tree {
        QSet<QString> cardPaths;
        QStringList sampleFolders;
    };
    using TreeRead = std::function<void(const Tree &)>;
    // The files of the songs and instruments that use a sample; none when they could not be
    // checked.
    using SongsFound = std::function<void(const std::optional<QStringList> &users)>;

    QString versionURL; // the folder the song files lie in
    // Answers once the version's tree is read.
    std::function<void(TreeRead done)> readTree;
    // Answers once the version's sample index is built, for the sample at `sampleURL`.
    std::function<void(const QString &sampleURL, SongsFound done)> songsUsing;

    explicit operator bool() const { return readTree && songsUsing; }
};

} // namespace quillo

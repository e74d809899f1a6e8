#pragma once

#include "core/UserFacingError.h"
#include "edits/EditEntry.h"
#include "edits/EditNameSuggester.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace quillo {

class EditLiveScanError : public UserFacingError
{
public:
    enum class Kind { unsafeSampleReference, targetExistsOnCard };

    static EditLiveScanError unsafeSampleReference(const QString &song, const QString &sample);
    static EditLiveScanError targetExistsOnCard();

    Kind kind() const { return m_kind; }

private:
    EditLiveScanError(Kind kind, std::string text)
        : UserFacingError(QString::fromStdString(text)), m_kind(kind)
    {}

    Kind m_kind;
};

// What is known of a mounted card before edits are applied: its visible files, which songs use
// which samples, and the song references that lead nowhere. Keys are card paths in normal form,
// lower-cased; values keep the card's letter case.
struct EditLiveScan {
    struct UnresolvedReference {
        QString song;                  // the song's card path
        std::optional<QString> sample; // as the song holds it; absent for an unreadable song

        friend bool operator==(const UnresolvedReference &, const UnresolvedReference &) = default;
    };

    QHash<QString, QString> samplePathsByKey;
    QHash<QString, QSet<QString>> songReferencesBySampleKey;
    QList<UnresolvedReference> unresolvedReferences;

    using Progress = std::function<void(int count)>;
    using Visitor = std::function<void(const QString &file)>;

    // Walks the card once and reads every song on it. `progress` hears every 100 files. Throws
    // std::system_error (ENOENT when the root is no folder, or the walk's failure),
    // EditLiveScanError, Cancelled. Blocking.
    static EditLiveScan scan(const QString &root, const Progress &progress = {},
                             std::stop_token stop = {});

    // Every visible regular file below `root`: hidden names (leading ".") and what lies below
    // them, links (neither visited nor followed) and unreadable folders are left out.
    static void walkFiles(const QString &root, const Visitor &visitor, std::stop_token stop = {});

    // The card key of a path: PathRules::cardPathKey().
    static QString key(const QString &path);
};

} // namespace quillo

#pragma once

#include <QString>
#include <QStringList>

namespace quillo {

// The folder on a card where one copy's rsync writes its temporary files ("--temp-dir"), in
// place of the hidden ".<name>.XXXXXX" files it would leave beside each target when the card
// is pulled or the run dies. It lies at the card's top, named kPrefix + a UUID; only the run
// that made it writes there, so everything in it is that run's. Making one first removes the
// folders that earlier runs on the card left; the object removes its own with everything in it
// when it goes. The caller holds the card's lease for as long as the object lives.
class CardScratchFolder
{
public:
    static inline const QString kPrefix = QStringLiteral(".quillo-tmp-");

    // Removes earlier runs' folders on the card mounted at `cardRoot`, then makes this run's.
    // Throws std::system_error when it cannot be made. Blocking.
    explicit CardScratchFolder(const QString &cardRoot);
    ~CardScratchFolder();

    CardScratchFolder(const CardScratchFolder &) = delete;
    CardScratchFolder &operator=(const CardScratchFolder &) = delete;

    const QString &path() const { return m_path; }

    // `arguments` with "--temp-dir=" and the folder's path after their first entry (the
    // option bundle).
    QStringList withTempDir(QStringList arguments) const;

    // Removes every item named kPrefix… directly in `cardRoot` (a link only itself); nothing
    // else. Failures are ignored: what stays goes with a later run. Blocking.
    static void removeLeftovers(const QString &cardRoot);

private:
    QString m_path;
};

} // namespace quillo

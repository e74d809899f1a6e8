/*
 * Ties each access problem to a fixed title and a remedy sentence, joins the two into the error
 * text, and finds the problem again from the start of such a text.
 */
#include "cards/AccessProblem.h"

#include <QHashFunctions>

namespace quillo {

namespace {

const QString kCardTitle = QStringLiteral("QUILLO CAN'T ACCESS THE CARD");
const QString kBackupFolderTitle = QStringLiteral("QUILLO CAN'T ACCESS THE BACKUP FOLDER");

QString remedy(AccessProblem problem)
{
    if (problem == AccessProblem::card)
        return QStringLiteral("Check that your user can read every file and folder on the card.");
    return QStringLiteral("Check that your user can read and write the backup folder.");
}

} // namespace

QString AccessProblem::title() const
{
    return m_value == card ? kCardTitle : kBackupFolderTitle;
}

std::optional<AccessProblem> AccessProblem::fromMessage(const QString &text)
{
    if (text.startsWith(kCardTitle))
        return AccessProblem(card);
    // Neither title is a prefix of the other, so a text can match one of them at most.
    if (text.startsWith(kBackupFolderTitle))
        return AccessProblem(backupFolder);
    return std::nullopt;
}

std::size_t qHash(AccessProblem problem, std::size_t seed)
{
    // The casts down to int pick Qt's integer hash; passing the problem itself would call this
    // overload again without end.
    return ::qHash(static_cast<int>(static_cast<AccessProblem::Value>(problem)), seed);
}

AccessDeniedError::AccessDeniedError(AccessProblem problem)
    : UserFacingError(problem.title() + QStringLiteral(". ") + remedy(problem)), m_problem(problem)
{}

} // namespace quillo

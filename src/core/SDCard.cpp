/*
 * Builds a card's backup folder name and hashes the same four fields that equality compares.
 */
#include "core/SDCard.h"

namespace quillo {

QString SDCard::setFolderName() const
{
    return volumeName + QLatin1Char('_') + diskUtilUUID.right(8);
}

size_t qHash(const SDCard &card, size_t seed)
{
    return qHashMulti(seed, card.mountPath, card.volumeName, card.diskUtilUUID,
                      static_cast<int>(card.kind));
}

} // namespace quillo

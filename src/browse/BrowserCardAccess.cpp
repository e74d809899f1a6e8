/*
 * Pairs an identity check, taken by value, with the address of a caller-owned operation lock,
 * which copies of the pair share.
 */
#include "browse/BrowserCardAccess.h"

#include "cards/CardRegistry.h"

namespace quillo {

BrowserCardAccess::BrowserCardAccess(ConfirmIdentity check, OperationLock &lock)
    : confirmIdentity(std::move(check)), operationLock(&lock)
{
    Q_ASSERT(confirmIdentity);
}

BrowserCardAccess BrowserCardAccess::of(const CardRegistry &cards)
{
    return BrowserCardAccess(cards.identityCheck(), cards.operationLock());
}

} // namespace quillo

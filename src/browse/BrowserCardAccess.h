#pragma once

#include "cards/CardIdentityCheck.h"

namespace quillo {

class CardRegistry;
class OperationLock;

// What a browser's copies onto a card take from the card registry: its identity check, through
// which each copy confirms its card, and its operation lock, from which each copy takes the
// card's lease. Every browser model is made with one, so none can copy without them.
struct BrowserCardAccess {
    // `confirmIdentity` must be set; `operationLock` outlives every copy.
    BrowserCardAccess(ConfirmIdentity confirmIdentity, OperationLock &operationLock);
    // The registry's check and lock; the registry outlives every copy.
    static BrowserCardAccess of(const CardRegistry &cards);

    ConfirmIdentity confirmIdentity;
    OperationLock *operationLock;
};

} // namespace quillo

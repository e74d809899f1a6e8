#pragma once

#include "backup/BackupOperation.h"
#include "cards/CardIdentityCheck.h"
#include "cards/CardRegistry.h"
#include "core/VolumeScanner.h"

#include <memory>

namespace quillo::test {

// The card registry as the application builds it: unless `services` brings its own identity
// check, a card is confirmed by a re-probe through `scanner`, which must outlive the registry.
inline std::unique_ptr<CardRegistry> makeCardRegistry(AppSettings &settings, VolumeScanner &scanner,
                                                      CardRegistry::Services services = {})
{
    if (!services.confirmIdentity)
        services.confirmIdentity = CardIdentityCheck::probe(
            std::shared_ptr<const VolumeScanner>(&scanner, [](const VolumeScanner *) {}));
    return std::make_unique<CardRegistry>(settings, scanner, std::move(services));
}

} // namespace quillo::test

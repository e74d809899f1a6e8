#pragma once

#include "browse/BrowserCardAccess.h"
#include "cards/CardRegistry.h"
#include "core/AppSettings.h"
#include "core/OperationLock.h"
#include "core/VolumeScanner.h"
#include "support/CardRegistryRig.h"
#include "support/InjectedVolumes.h"

#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace quillo::test {

// The card registry as the application makes it, over a mount list the test controls (empty
// until the test mounts a folder) and a lock of its own: browse sessions and browsers take their
// card check and lock from it, as the application's do.
class BrowseCards
{
    struct OwnSettings {
        QTemporaryDir folder;
        QSettings defaults{folder.filePath(QStringLiteral("Quillo.conf")), QSettings::IniFormat};
        AppSettings settings{defaults};
    };
    // Only when made without settings.
    std::unique_ptr<OwnSettings> m_own;

public:
    // Over settings of its own, in a temporary folder.
    BrowseCards()
        : m_own(std::make_unique<OwnSettings>()),
          scanner(m_own->settings.defaults(), volumes.scannerOptions()),
          registry(makeCardRegistry(m_own->settings, scanner,
                                    {.operationLock = &lock, .confirmIdentity = {}}))
    {}
    // Over `settings`, which must outlive it.
    explicit BrowseCards(AppSettings &settings)
        : scanner(settings.defaults(), volumes.scannerOptions()),
          registry(
              makeCardRegistry(settings, scanner, {.operationLock = &lock, .confirmIdentity = {}}))
    {}
    // Over `settings` and the volumes `scanning` finds (the machine's own when empty: for a card
    // image the test mounts).
    BrowseCards(AppSettings &settings, VolumeScanner::Options scanning)
        : scanner(settings.defaults(), std::move(scanning)),
          registry(
              makeCardRegistry(settings, scanner, {.operationLock = &lock, .confirmIdentity = {}}))
    {}

    BrowserCardAccess access() const { return BrowserCardAccess::of(*registry); }

    InjectedVolumes volumes;
    OperationLock lock;
    VolumeScanner scanner;
    std::unique_ptr<CardRegistry> registry;
};

} // namespace quillo::test

/*
 * Assembles the firmware side with its collaborators through member initializers, so the order of
 * declaration is the order of construction. Settings, cards, store, transport and clock come
 * first, then the side that is built from them; destruction runs the other way, so the side goes
 * before what it points to. Tests drive it through the model, the clock and the transport's gate.
 */
#pragma once

#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/VolumeScanner.h"
#include "firmware/FirmwareSide.h"
#include "firmware/FirmwareTransport.h"
#include "support/CardRegistryRig.h"
#include "support/FakeEjector.h"
#include "support/Gate.h"
#include "support/TestTree.h"

#include <QSettings>

#include <atomic>

namespace quillo::test {

// Stands for the network: counts requests and answers none of them, each once `gate` is open.
class UnreachableTransport final : public FirmwareTransport
{
public:
    // Atomic, so a test can read it while a request runs on another thread.
    std::atomic<int> calls{0};
    Gate gate;

    FirmwareResponse get(const FirmwareRequest &, const Progress &, std::stop_token) override
    {
        // Counted before the gate, so a request still waiting there already shows in `calls`.
        ++calls;
        gate.pass();
        throw FirmwareTransportError(FirmwareTransportError::Kind::failed,
                                     QStringLiteral("unreachable"));
    }
};

// The firmware side as the application builds it, over a temporary records folder, a manual
// clock (the date moves with it) and an unreachable network, or the given one.
class FirmwareFixture
{
public:
    FirmwareFixture() = default;
    FirmwareFixture(std::shared_ptr<FirmwareTransport> network, FirmwareEndpoints endpoints)
        : m_network(std::move(network)), m_endpoints(std::move(endpoints))
    {}

    TestTree tree;
    QSettings defaults{tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat};
    AppSettings settings{defaults};
    VolumeScanner scanner{defaults};
    FakeEjector ejector;
    std::unique_ptr<CardRegistry> cards = makeCardRegistry(
        settings, scanner,
        {.ejector = &ejector, .confirmIdentity = [](const SDCard &, std::stop_token) {}});
    FirmwareStore store{tree.path(QStringLiteral("data/Quillo"))};
    std::shared_ptr<UnreachableTransport> transport = std::make_shared<UnreachableTransport>();

private:
    // Declared ahead of `side`, whose initializer reads both through options().
    std::shared_ptr<FirmwareTransport> m_network;
    FirmwareEndpoints m_endpoints;

public:
    ManualClock clock;
    const Clock::TimePoint clockStart = clock.now();
    const QDateTime dateStart =
        QDateTime::fromString(QStringLiteral("2025-03-01T12:00:00Z"), Qt::ISODate);
    // Keep this below every member options() uses; moved up, it would read members not yet
    // constructed.
    FirmwareSide side = buildFirmwareSide(*cards, settings, options());
    FirmwareViewModel &model = *side.viewModel;

    QDateTime now() const
    {
        // Whole seconds only: 90.5 s on the clock gives 12:01:30.
        return dateStart.addSecs(
            std::chrono::duration_cast<std::chrono::seconds>(clock.now() - clockStart).count());
    }

private:
    FirmwareSideOptions options()
    {
        FirmwareSideOptions options;
        options.store = &store;
        // Without a given network the unreachable one serves; with one, `transport` exists but
        // isn't handed over.
        options.transport = m_network ? m_network : transport;
        options.endpoints = m_endpoints;
        options.services.clock = &clock;
        options.services.now = [this] { return now(); };
        return options;
    }
};

} // namespace quillo::test

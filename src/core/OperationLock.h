#pragma once

#include "core/RawValue.h"

#include <QHash>
#include <QHashFunctions>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringView>

#include <array>
#include <exception>
#include <mutex>
#include <optional>
#include <variant>

namespace quillo {

// The identity of a card volume: the card's whole disk UUID string. The key of the lock.
struct VolumeUUID {
    QString rawValue;

    const QString &description() const { return rawValue; }
    friend bool operator==(const VolumeUUID &, const VolumeUUID &) = default;
};

inline size_t qHash(const VolumeUUID &uuid, size_t seed = 0)
{
    return qHash(uuid.rawValue, seed);
}

// What holds a card.
enum class OperationKind { backup, restore, browse, apply, firmware };

inline constexpr std::array<RawValueEntry<OperationKind>, 5> kOperationKindRawValues{{
    {OperationKind::backup, "backup"},
    {OperationKind::restore, "restore"},
    {OperationKind::browse, "browse"},
    {OperationKind::apply, "apply"},
    {OperationKind::firmware, "firmware"},
}};

inline constexpr std::array kOperationKinds = casesOf(kOperationKindRawValues);

// The raw value, which is also the kind's description in messages ("restore").
QString rawValue(OperationKind kind);
// Exactly one of the five raw values; anything else gives nothing.
std::optional<OperationKind> operationKindFromRawValue(QStringView raw);

// Proof that an operation holds a card. Dropping it frees nothing: hand it back with
// OperationLock::release on every way out of the operation.
struct Lease {
    VolumeUUID uuid;
    OperationKind kind = OperationKind::backup;

    friend bool operator==(const Lease &, const Lease &) = default;
};

// The card is already held; `existing` is the holder's kind. Carries no text for the user:
// callers build their own message from the kind.
class OperationLockError : public std::exception
{
public:
    explicit OperationLockError(OperationKind existingKind) : existing(existingKind) {}

    const char *what() const noexcept override { return "card held by another operation"; }
    friend bool operator==(const OperationLockError &a, const OperationLockError &b)
    {
        return a.existing == b.existing;
    }

    OperationKind existing;
};

// The map of held cards. Every grant or refusal is decided in one step under its mutex,
// so it is safe from any thread: of two simultaneous requests for one card, one wins.
class OperationLockCore
{
public:
    using Owners = QHash<VolumeUUID, OperationKind>;

    // A lease when the card was free, else the kind of its current holder (of whatever kind
    // was asked for).
    std::variant<Lease, OperationKind> tryAcquire(const VolumeUUID &uuid, OperationKind kind);
    // Frees the card only when it is held with exactly this kind; otherwise does nothing.
    void release(const VolumeUUID &uuid, OperationKind kind);
    Owners owners() const;

private:
    mutable std::mutex m_mutex;
    Owners m_owners;
};

// The one operation lock of the application (GUI thread). Every card operation takes its
// lease here; screens read the published properties to show busy cards.
class OperationLock : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QSet<quillo::VolumeUUID> activeVolumeUUIDs READ activeVolumeUUIDs NOTIFY
                   activeVolumeUUIDsChanged)
    Q_PROPERTY(QHash<quillo::VolumeUUID, quillo::OperationKind> activeKinds READ activeKinds NOTIFY
                   activeKindsChanged)

public:
    using ActiveKinds = QHash<VolumeUUID, OperationKind>;

    explicit OperationLock(QObject *parent = nullptr);

    // The application's instance, made on first use; first use must be on the GUI thread.
    static OperationLock &shared();

    // A lease for the card, or throws OperationLockError when any operation holds it.
    // Never waits. The published properties are current when it returns.
    Lease acquire(const VolumeUUID &uuid, OperationKind kind);
    // Gives a lease back (a lease that does not match the holder frees nothing), refreshes the
    // published properties and, for every kind but backup, posts cardContentMayHaveChanged
    // with the card's UUID string.
    void release(const Lease &lease);

    const QSet<VolumeUUID> &activeVolumeUUIDs() const { return m_activeVolumeUUIDs; }
    const ActiveKinds &activeKinds() const { return m_activeKinds; }
    bool isBusy(const VolumeUUID &uuid) const { return m_activeVolumeUUIDs.contains(uuid); }

Q_SIGNALS:
    void activeVolumeUUIDsChanged();
    void activeKindsChanged();

private:
    void publish();

    OperationLockCore m_core;
    QSet<VolumeUUID> m_activeVolumeUUIDs;
    ActiveKinds m_activeKinds;
};

} // namespace quillo

#pragma once

#include "core/Clock.h"
#include "editor/ZeroCrossingSnap.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace quillo {

// The zero-crossing snap of the sample editor's edit points: whether it is on, the hint that
// shows where the last snap moved a point, the file the snaps read and, per lane of requests,
// the newest one asked for. Owned by the editor's view model; the trim and the slices snap
// through it. GUI thread.
class SampleEditorSnap : public QObject
{
    Q_OBJECT

public:
    // Where the last zero-crossing snap moved a point; `token` makes each hint distinct.
    struct Hint {
        double displaySeconds = 0;
        int token = 0;
        friend bool operator==(const Hint &, const Hint &) = default;
    };

    static constexpr double kHintSeconds = 0.9;
    // The lanes of requests: the recipe's lower and upper trim bound, the moved slice marker,
    // the slice set.
    static constexpr std::size_t kLowerLane = 0;
    static constexpr std::size_t kUpperLane = 1;
    static constexpr std::size_t kSliceMoveLane = 2;
    static constexpr std::size_t kSliceSetLane = 3;

    // `clock` times the hint and outlives the snap.
    SampleEditorSnap(QString sourcePath, Clock &clock, QObject *parent = nullptr);

    bool snapToZero() const { return m_snapToZero; }
    void setSnapToZero(bool on) { m_snapToZero = on; }
    const std::optional<Hint> &snapHint() const { return m_snapHint; }
    // Shows the hint at `displaySeconds` for kHintSeconds.
    void showSnapHint(double displaySeconds);

    // The file snapping reads, opened once; shared with the workers that read it.
    const std::shared_ptr<ZeroCrossingSnap::Reader> &reader();
    // A newer request of `lane`: its generation, which drops every older one still reading.
    std::uint64_t supersede(std::size_t lane) { return ++m_generation[lane]; }
    std::uint64_t generation(std::size_t lane) const { return m_generation[lane]; }
    // Closing the editor: drops the trim bounds' snaps still reading and the file.
    void dropTrimSnaps();

Q_SIGNALS:
    void snapHintChanged();

private:
    const QString m_sourcePath;
    Clock &m_clock;
    bool m_snapToZero = false;
    std::optional<Hint> m_snapHint;
    std::shared_ptr<ZeroCrossingSnap::Reader> m_reader;
    std::array<std::uint64_t, ZeroCrossingSnap::kLanes> m_generation{};
};

} // namespace quillo

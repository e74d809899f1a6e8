#pragma once

#include "core/SpinLock.h"
#include "remote/M8FrameSource.h"

#include <QImage>
#include <QObject>
#include <QRegion>
#include <QSize>
#include <QThread>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quillo {

// Turns the M8's screen into an image of exactly the view's size in device pixels with crisp
// pixel edges: as if every M8 pixel were enlarged by the integer factors to a block and the result
// shrunk linearly to the target, so only block edges are blended. Renders on its own thread
// "quillo.main.remote-scaler" into two pooled images and hands each finished frame to the thread
// that created it; at most one frame is in flight. Created and used on the GUI thread.
class M8SharpScaler : public QObject
{
public:
    // The latest request and the in-flight bookkeeping.
    struct Wanted {
        std::shared_ptr<M8FrameSource> framebuffer;
        int width = 0;
        int height = 0;
        bool force = false;    // render even when the framebuffer did not change
        bool inFlight = false; // a finished frame is on its way to the GUI thread
        bool waiting = false;  // a request arrived while a frame was in flight
    };

    // The tables of one source size and one target size: which source pixels make each target
    // column and row, and with what weight. Building them costs O(target size); running them
    // writes each distinct target row once, straight into the target, and copies it down the
    // rows of its block. Edges are blended at the source's width, before widening.
    class Plan
    {
    public:
        Plan() = default;
        Plan(QSize source, QSize target);

        QSize source() const { return m_source; }
        QSize target() const { return m_target; }
        // Scales `source` (Format_RGB32 or ARGB32 of the plan's source size) into `target`
        // (Format_RGB32 of the plan's target size, already allocated). With `changedRows` (one
        // flag per source row) only the target rows made from a flagged row are written; the
        // others keep what they show. One thread at a time.
        void run(const QImage &source, QImage &target,
                 const std::vector<std::uint8_t> *changedRows = nullptr);
        // The target rows made from the flagged source rows, as full-width bands.
        QRegion targetRows(const std::vector<std::uint8_t> &changedRows) const;

    private:
        // A run of `count` target pixels that all take source `from` blended with source `to`
        // by weight / 256; weight 0 copies `from`.
        struct Step {
            int from = 0;
            int to = 0;
            std::uint32_t weight = 0;
            int count = 0;
        };
        // Four target columns taken from four neighbouring pixels of a widening row from `base`
        // on: `bytes` picks their bytes.
        struct Quad {
            int base = 0;
            std::array<std::uint8_t, 16> bytes{};
        };
        static std::vector<Step> axis(int sourceLength, int targetLength);
        // Source row `row` as the pixels the target columns pick from (see m_pick), kept while
        // the row `keep` is in use too.
        const std::uint32_t *picked(const QImage &source, int row, int keep);
        // Widens a row of picked pixels to the target width into `out`.
        void widen(const std::uint32_t *picking, std::uint32_t *out) const;

        QSize m_source;
        QSize m_target;
        std::vector<Step> m_rows;
        // With column edges, a source row is picked from as its pixels interleaved with their
        // blends towards the right neighbour; without, as it is.
        bool m_columnEdges = false;
        std::vector<std::uint16_t> m_edgeWeight; // per source column and colour channel
        std::vector<int> m_pick;                 // per target column: the picked pixel
        std::vector<Quad> m_quads;               // m_pick by four, when every four fit in one
        // Two picked source rows and the blend of two; each with room to read four past the end.
        std::array<std::vector<std::uint32_t>, 2> m_picking;
        std::array<int, 2> m_pickingRow{-1, -1};
        std::vector<std::uint32_t> m_blended;
    };

    // Called on the GUI thread with each finished frame (Format_RGB32, the requested size), the
    // framebuffer's background (0x00RRGGBB), the size of the M8 screen it shows and the part of
    // the frame that differs from the one before it (the whole frame after a forced request or a
    // new size).
    using FrameCallback = std::function<void(const QImage &frame, std::uint32_t background,
                                             QSize sourceSize, const QRegion &changed)>;

    explicit M8SharpScaler(QObject *parent = nullptr);
    // Waits for a render in progress to finish.
    ~M8SharpScaler() override;

    void setOnFrame(FrameCallback onFrame) { m_onFrame = std::move(onFrame); }
    // Asks for a frame of `width` x `height` device pixels from `framebuffer`. Without `force` a
    // frame is made only when the framebuffer changed; a false `force` leaves an earlier forced
    // request standing. Requests made before a render starts merge into one. Any thread.
    void request(std::shared_ptr<M8FrameSource> framebuffer, int width, int height, bool force);

    // A copy of the request state. Any thread.
    Wanted wanted() const;
    // How many frames were scaled so far. Any thread.
    int renderCount() const { return m_renderCount.load(); }

    // The integer enlargement factors for `source` shown at `target`: ceil(target / source) per
    // axis, at least 1.
    static QSize factors(QSize source, QSize target);
    // `source` scaled to `target` in a new image; a null image when either size is empty.
    static QImage scale(const QImage &source, QSize target);

private:
    void signal();
    void render();
    void deliver(const QImage &frame, std::uint32_t background, QSize sourceSize,
                 const QRegion &changed);

    FrameCallback m_onFrame; // GUI thread
    mutable SpinLock m_wantedLock;
    Wanted m_wanted;
    std::atomic<bool> m_signalled{false};
    std::atomic<int> m_renderCount{0};

    // Scaler thread only.
    Plan m_plan;
    std::array<QImage, 2> m_surfaces;
    std::array<QImage, 2> m_surfaceSources; // the M8 screen each surface shows; null: unknown
    int m_next = 0;

    QThread m_thread;
    QObject *m_worker = nullptr; // lives on m_thread; owned here
};

} // namespace quillo

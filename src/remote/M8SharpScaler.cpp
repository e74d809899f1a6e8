/*
 * Scales a 32-bit image to an exact target size and, for the live view, does so on a worker
 * thread. Request data goes through a locked state to the worker's render, which fetches the
 * image, scales it into one of two surfaces by precomputed tables and queues the result back to
 * the creating thread. Delivery clears the in-flight mark there and starts the next render if one
 * was put off meanwhile. The tables depend only on the two sizes, so they are rebuilt when either
 * changes. The one-shot scaling function uses the same tables without the thread or the surfaces.
 */
#include "remote/M8SharpScaler.h"

#include <QMetaObject>

#include <algorithm>
#include <cstring>
#include <mutex>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quillo {

namespace {

// The image the scaler made last and the framebuffer that gave it, for forced renders when the
// framebuffer has nothing new. Shared by every scaler of the process.
struct LastImage {
    std::mutex lock;
    // A weak reference, so the cache does not keep a framebuffer alive. Once expired it locks to
    // null and matches no live framebuffer.
    std::weak_ptr<M8FrameSource> framebuffer;
    QImage image;
};

LastImage &lastImage()
{
    // A function-local static is initialised once even when several scaler threads arrive
    // together; its contents still need `lock`.
    static LastImage cache;
    return cache;
}

// p * (256 - weight) / 256 + q * weight / 256 per channel, rounded; weight in 0..255.
inline std::uint32_t blend(std::uint32_t p, std::uint32_t q, std::uint32_t weight)
{
    // Two channels are blended per multiplication, each in its own 16-bit lane. A lane reaches at
    // most 255 * 256 + 128 = 65408, so nothing carries into its neighbour. Channels 0 and 255 at
    // weight 128 give (0 + 32640 + 128) >> 8 = 128.
    const std::uint32_t keep = 256 - weight;
    const std::uint32_t rb =
        (((p & 0x00FF00FFu) * keep + (q & 0x00FF00FFu) * weight + 0x00800080u) >> 8) & 0x00FF00FFu;
    // Alpha and green are shifted down before multiplying, which leaves their results in the high
    // byte of each lane, already in place. Hence a mask and no final shift.
    const std::uint32_t ag =
        (((p >> 8) & 0x00FF00FFu) * keep + ((q >> 8) & 0x00FF00FFu) * weight + 0x00800080u) &
        0xFF00FF00u;
    return rb | ag;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUILLO_SCALER_X86 1
#endif

#ifdef QUILLO_SCALER_X86
// blend() on four pixels, the weights per channel in 16 bits: those of the low two pixels in
// `takeLow`, of the high two in `takeHigh`. The products and their sums stay below 65536.
inline __m128i blend4(__m128i a, __m128i b, __m128i takeLow, __m128i takeHigh)
{
    // Interleaving with zero widens the channel bytes to 16 bits. The low 16 bits that mullo keeps
    // are the full product here, and the logical shift treats the sum as unsigned.
    const __m128i zero = _mm_setzero_si128();
    const __m128i whole = _mm_set1_epi16(256);
    const __m128i half = _mm_set1_epi16(128);
    const auto mix = [&](__m128i p, __m128i q, __m128i take) {
        const __m128i sum =
            _mm_add_epi16(_mm_mullo_epi16(p, _mm_sub_epi16(whole, take)), _mm_mullo_epi16(q, take));
        return _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
    };
    return _mm_packus_epi16(mix(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), takeLow),
                            mix(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), takeHigh));
}

bool hasByteShuffle()
{
    // The processor is asked once. `pickByQuads` is compiled for SSSE3, which baseline x86-64 does
    // not include, so it may run only after this returned true.
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// Four target pixels per byte shuffle of four neighbouring picked pixels.
template <typename Quad>
__attribute__((target("ssse3"))) void pickByQuads(const std::uint32_t *picking, const Quad *quads,
                                                  std::size_t count, std::uint32_t *out)
{
    // Four pixels are loaded from `base` even if fewer are picked, so the row must be readable up
    // to three pixels beyond its last pick. The plan's padding provides that.
    for (std::size_t q = 0; q < count; ++q) {
        const __m128i pixels =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(picking + quads[q].base));
        const __m128i bytes =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(quads[q].bytes.data()));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * q), _mm_shuffle_epi8(pixels, bytes));
    }
}
#endif

// One flag per row of `now`: set where `before` differs. Empty when `before` is null or of
// another size, i.e. unknown.
std::vector<std::uint8_t> changedRows(const QImage &before, const QImage &now)
{
    // An empty result means "treat every row as changed", unlike a vector of zeros, which means
    // that nothing changed. Callers must keep the two apart.
    if (before.isNull() || before.size() != now.size())
        return {};
    const std::size_t bytes = std::size_t(now.width()) * sizeof(std::uint32_t);
    std::vector<std::uint8_t> changed(std::size_t(now.height()));
    // Images that share the same pixel data are equal without comparing any bytes.
    for (int y = 0; y < now.height(); ++y)
        changed[std::size_t(y)] =
            before.constBits() == now.constBits()
                ? 0
                : std::memcmp(before.constScanLine(y), now.constScanLine(y), bytes) != 0;
    return changed;
}

void blendRows(const std::uint32_t *first, const std::uint32_t *second, std::uint32_t *out,
               std::size_t pixels, std::uint32_t weight)
{
    std::size_t x = 0;
#ifdef QUILLO_SCALER_X86
    const __m128i take = _mm_set1_epi16(std::int16_t(weight));
    // The vector loop takes whole groups of four and the loop after it the rest. Both round alike,
    // so a pixel's result does not depend on which one made it.
    for (; x + 4 <= pixels; x += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(first + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(second + x));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), blend4(a, b, take, take));
    }
#endif
    for (; x < pixels; ++x)
        out[x] = blend(first[x], second[x], weight);
}

} // namespace

// --- Plan ---

M8SharpScaler::Plan::Plan(QSize source, QSize target)
    : m_source(source), m_target(target), m_rows(axis(source.height(), target.height()))
{
    const std::vector<Step> columns = axis(source.width(), target.width());
    const std::size_t sourceWidth = std::size_t(std::max(0, source.width()));
    const std::size_t width = std::size_t(std::max(0, target.width()));
    // When the target is a whole multiple of the source, every weight is 0. Rows are then picked
    // from unblended and need no interleaving.
    m_columnEdges = std::any_of(columns.begin(), columns.end(),
                                [](const Step &step) { return step.weight != 0; });
    // An edge blends a source column with its right neighbour, and two neighbours meet in at
    // most one target column: one weight per source column.
    m_edgeWeight.assign(sourceWidth * 4, 0);
    for (const Step &step : columns) {
        // The weight is stored four times, once per channel, so that `picked` can load the weights
        // of two pixels as one vector of eight 16-bit values.
        if (step.weight != 0)
            std::fill_n(m_edgeWeight.begin() + std::ptrdiff_t(step.from) * 4, 4,
                        std::uint16_t(step.weight));
        // With edges, source column c sits at index 2c and its blend with c + 1 at 2c + 1. For 2
        // columns widened to 3, the picks are 0, 1, 2: the first column, the blend, the second
        // column.
        const int picked = m_columnEdges ? 2 * step.from + (step.weight != 0 ? 1 : 0) : step.from;
        m_pick.insert(m_pick.end(), std::size_t(step.count), picked);
    }
    const std::size_t quadCount = (width + 3) / 4;
    // A byte shuffle reaches only the four pixels loaded from `base`. Shrinking 8 columns to 2
    // picks 3 and 11, an offset of 8, so the quads do not fit. One misfit drops them all, and
    // `widen` then copies pixel by pixel.
    bool fits = true;
    for (std::size_t q = 0; q < quadCount && fits; ++q) {
        Quad quad;
        quad.base = m_pick[4 * q];
        for (std::size_t k = 0; k < 4; ++k) {
            // Columns past the end of the last quad repeat the final pick, which keeps the index
            // in range. An offset of 2 becomes the bytes 8, 9, 10, 11.
            const int offset = m_pick[std::min(4 * q + k, width - 1)] - quad.base;
            fits = fits && offset >= 0 && offset <= 3;
            for (std::size_t b = 0; b < 4; ++b)
                quad.bytes[4 * k + b] = std::uint8_t(4 * offset + int(b));
        }
        m_quads.push_back(quad);
    }
    if (!fits)
        m_quads.clear();
    // Room to read the last four picked pixels whole.
    const std::size_t picks = sourceWidth * (m_columnEdges ? 2 : 1) + 4;
    for (auto &row : m_picking)
        row.assign(picks, 0);
    m_blended.assign(picks, 0);
}

// Target pixel X has its centre at X + 0.5; in the enlarged image of length n * s that is
// u = (X + 0.5) * n * s / N - 0.5, which linear sampling reads between enlarged pixels floor(u)
// and floor(u) + 1, i.e. between source pixels floor(u) / s and (floor(u) + 1) / s. Exact integer
// arithmetic keeps the tables identical for every frame of a size.
std::vector<M8SharpScaler::Plan::Step> M8SharpScaler::Plan::axis(int sourceLength, int targetLength)
{
    std::vector<Step> steps;
    if (sourceLength < 1 || targetLength < 1)
        return steps;
    const std::int64_t n = sourceLength;
    const std::int64_t target = targetLength;
    // Rounded up, so the enlarged length is never below the target; when shrinking, the factor is
    // 1. For 2 to 3 it is 2, the enlarged length is 4 and the denominator 6.
    const std::int64_t factor = std::max<std::int64_t>(1, (target + n - 1) / n);
    const std::int64_t enlarged = n * factor;
    const std::int64_t denominator = 2 * target;
    for (std::int64_t x = 0; x < target; ++x) {
        const std::int64_t numerator = (2 * x + 1) * enlarged - target; // >= 0: enlarged >= target
        // Continuing 2 to 3: the numerators are 1, 9 and 17. Target 1 has index 1 and remainder 3,
        // so its weight is (3 * 512 + 6) / 12 = 128 between source 0 and 1. Targets 0 and 2 fall
        // inside one block each and become plain copies.
        std::int64_t index = numerator / denominator;
        std::int64_t weight =
            ((numerator % denominator) * 512 + denominator) / (2 * denominator); // 0..256
        // The last enlarged pixel has no right neighbour; (index + 1) / factor would be one past
        // the source.
        if (index >= enlarged - 1) {
            index = enlarged - 1;
            weight = 0;
        }
        Step step;
        step.from = int(index / factor);
        step.to = int((index + 1) / factor);
        // Both neighbours lie in the same source pixel, so blending would change nothing. Setting
        // `to` to `from` lets equal targets merge into one run.
        if (weight == 0 || step.from == step.to) {
            step.to = step.from;
            weight = 0;
        } else if (weight == 256) {
            // Rounding can reach 256, which means source `to` alone. It is turned into a copy of
            // that pixel because `blend` takes weights only up to 255.
            step.from = step.to;
            weight = 0;
        }
        step.weight = std::uint32_t(weight);
        step.count = 1;
        if (!steps.empty() && steps.back().from == step.from && steps.back().to == step.to &&
            steps.back().weight == step.weight) {
            ++steps.back().count;
        } else {
            steps.push_back(step);
        }
    }
    return steps;
}

const std::uint32_t *M8SharpScaler::Plan::picked(const QImage &source, int row, int keep)
{
    // Consecutive steps often share a source row: an edge uses rows 0 and 1, then the block
    // interior uses row 1 again. A hit avoids picking it twice.
    for (std::size_t slot = 0; slot < 2; ++slot) {
        if (m_pickingRow[slot] == row)
            return m_picking[slot].data();
    }
    // The slot holding `keep` must survive, since the caller still reads from it. Otherwise the
    // lower row number is replaced, because `run` walks the rows downwards.
    const std::size_t slot = m_pickingRow[0] == keep             ? 1
                             : m_pickingRow[1] == keep           ? 0
                             : m_pickingRow[0] < m_pickingRow[1] ? 0
                                                                 : 1;
    m_pickingRow[slot] = row;
    std::uint32_t *out = m_picking[slot].data();
    const auto *line = reinterpret_cast<const std::uint32_t *>(source.constScanLine(row));
    const std::size_t sourceWidth = std::size_t(m_source.width());
    if (!m_columnEdges) {
        std::memcpy(out, line, sourceWidth * sizeof(std::uint32_t));
        return out;
    }
    const std::uint16_t *weights = m_edgeWeight.data();
    std::size_t c = 0;
#ifdef QUILLO_SCALER_X86
    // The second load reads one pixel further right, up to line[c + 4], so the bound is strict.
    // The last column has no neighbour and is left to the scalar loop, which blends it with
    // itself.
    for (; c + 4 < sourceWidth; c += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + c));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + c + 1));
        const __m128i edges =
            blend4(a, b, _mm_loadu_si128(reinterpret_cast<const __m128i *>(weights + 4 * c)),
                   _mm_loadu_si128(reinterpret_cast<const __m128i *>(weights + 4 * c + 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * c), _mm_unpacklo_epi32(a, edges));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * c + 4),
                         _mm_unpackhi_epi32(a, edges));
    }
#endif
    for (; c < sourceWidth; ++c) {
        const std::uint32_t right = c + 1 < sourceWidth ? line[c + 1] : line[c];
        out[2 * c] = line[c];
        out[2 * c + 1] = blend(line[c], right, weights[4 * c]);
    }
    return out;
}

void M8SharpScaler::Plan::widen(const std::uint32_t *picking, std::uint32_t *out) const
{
    const std::size_t width = m_pick.size();
    std::size_t x = 0;
#ifdef QUILLO_SCALER_X86
    if (!m_quads.empty() && hasByteShuffle()) {
        // Whole quads only: the target row has no room past its end.
        pickByQuads(picking, m_quads.data(), width / 4, out);
        x = width / 4 * 4;
    }
#endif
    const int *pick = m_pick.data();
    for (; x < width; ++x)
        out[x] = picking[pick[x]];
}

// Each distinct target row is widened once, straight into the target; a row on a block edge
// blends its two source rows as picked, at the source's width, and widens the blend (picking
// and blending commute: both work pixel by pixel). The rows of one block interior are copies.
void M8SharpScaler::Plan::run(const QImage &source, QImage &target,
                              const std::vector<std::uint8_t> *changedRows)
{
    // The slots are known only by row number, so rows picked from an earlier image must be
    // forgotten before a new one is read.
    m_pickingRow = {-1, -1};
    // `bits()` detaches: if a delivered frame still shares this surface, QImage copies it first.
    // The copy keeps the old pixels, so the rows skipped below stay valid.
    uchar *bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    const std::size_t rowBytes = m_pick.size() * sizeof(std::uint32_t);
    const std::size_t picks = std::size_t(std::max(0, m_source.width())) * (m_columnEdges ? 2 : 1);
    int y = 0;
    for (const Step &row : m_rows) {
        // An edge row depends on two source rows and is skipped only if neither changed. `y` must
        // still advance over it.
        if (changedRows && !(*changedRows)[std::size_t(row.from)] &&
            !(*changedRows)[std::size_t(row.to)]) {
            y += row.count;
            continue;
        }
        auto *out = reinterpret_cast<std::uint32_t *>(bits + y * stride);
        const std::uint32_t *from = picked(source, row.from, -1);
        if (row.weight == 0) {
            widen(from, out);
        } else {
            // Passing row.from as `keep` stops the second pick from overwriting the pixels `from`
            // points at.
            blendRows(from, picked(source, row.to, row.from), m_blended.data(), picks, row.weight);
            widen(m_blended.data(), out);
        }
        for (int k = 1; k < row.count; ++k)
            std::memcpy(bits + (y + k) * stride, out, rowBytes);
        y += row.count;
    }
}

QRegion M8SharpScaler::Plan::targetRows(const std::vector<std::uint8_t> &changedRows) const
{
    QRegion rows;
    int y = 0;
    int bandTop = -1;
    // Ends the open band, if there is one, just above `bottom`. Adjacent changed runs therefore
    // form one rectangle: for 2 rows scaled to 3 with only row 0 flagged, the band covers target
    // rows 0 and 1.
    const auto close = [&](int bottom) {
        if (bandTop >= 0)
            rows += QRect(0, bandTop, m_target.width(), bottom - bandTop);
        bandTop = -1;
    };
    for (const Step &row : m_rows) {
        if (changedRows[std::size_t(row.from)] || changedRows[std::size_t(row.to)]) {
            if (bandTop < 0)
                bandTop = y;
        } else {
            close(y);
        }
        y += row.count;
    }
    close(y);
    return rows;
}

// --- M8SharpScaler ---

M8SharpScaler::M8SharpScaler(QObject *parent) : QObject(parent), m_worker(new QObject)
{
    // The worker has no parent, as QObject requires for a move to another thread. Calls queued on
    // it run in that thread's event loop.
    m_worker->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("quillo.main.remote-scaler"));
    m_thread.start(QThread::HighestPriority);
}

M8SharpScaler::~M8SharpScaler()
{
    // The thread must have ended before the members that `render` uses are destroyed, and before
    // the worker is deleted from this thread.
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

void M8SharpScaler::request(std::shared_ptr<M8FrameSource> framebuffer, int width, int height,
                            bool force)
{
    {
        std::lock_guard lock(m_wantedLock);
        m_wanted.framebuffer = std::move(framebuffer);
        m_wanted.width = width;
        m_wanted.height = height;
        // The flag is only ever raised here; `render` lowers it when it takes the request. An
        // unforced request arriving in between cannot cancel a forced one.
        if (force)
            m_wanted.force = true;
    }
    signal();
}

M8SharpScaler::Wanted M8SharpScaler::wanted() const
{
    std::lock_guard lock(m_wantedLock);
    return m_wanted;
}

QSize M8SharpScaler::factors(QSize source, QSize target)
{
    // Adding from - 1 rounds the division up: 320 to 1000 gives 1319 / 320 = 4. Empty sizes give
    // 1.
    const auto factor = [](int from, int to) {
        return from < 1 || to < 1 ? 1 : std::max(1, (to + from - 1) / from);
    };
    return {factor(source.width(), target.width()), factor(source.height(), target.height())};
}

QImage M8SharpScaler::scale(const QImage &source, QSize target)
{
    if (source.isNull() || target.isEmpty())
        return {};
    // The plan reads rows as 32-bit pixels, so other formats are converted first.
    const QImage pixels =
        source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
            ? source
            : source.convertToFormat(QImage::Format_RGB32);
    QImage out(target, QImage::Format_RGB32);
    if (out.isNull())
        return {};
    Plan plan(pixels.size(), target);
    // The new image has uninitialised pixels, so every row is written: no change flags are passed.
    plan.run(pixels, out);
    return out;
}

// Repeated signals before the render runs merge into one.
void M8SharpScaler::signal()
{
    // Only the caller that turns the flag from false to true queues a render.
    if (!m_signalled.exchange(true))
        QMetaObject::invokeMethod(
            m_worker, [this] { render(); }, Qt::QueuedConnection);
}

void M8SharpScaler::render()
{
    // Cleared before the request is read. A request stored after that read then queues a new
    // render; clearing later could swallow its signal.
    m_signalled.store(false);
    Wanted wanted;
    {
        std::lock_guard lock(m_wantedLock);
        // The request, including its `force`, stays in place for the render that `deliver` starts.
        if (m_wanted.inFlight) {
            m_wanted.waiting = true;
            return;
        }
        wanted.framebuffer = m_wanted.framebuffer;
        wanted.width = m_wanted.width;
        wanted.height = m_wanted.height;
        wanted.force = m_wanted.force;
        m_wanted.force = false;
    }
    if (!wanted.framebuffer || wanted.width < 1 || wanted.height < 1)
        return;

    std::optional<QImage> image = wanted.framebuffer->makeImage();
    LastImage &last = lastImage();
    if (image && !image->isNull()) {
        // Done before caching, so a later forced render gets an image the plan can read directly.
        if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32)
            image = image->convertToFormat(QImage::Format_RGB32);
        std::lock_guard lock(last.lock);
        last.framebuffer = wanted.framebuffer;
        last.image = *image;
    } else {
        if (!wanted.force)
            return;
        std::lock_guard lock(last.lock);
        // The cache holds one image for the whole process. If it came from another framebuffer,
        // there is nothing right to show.
        if (last.framebuffer.lock() != wanted.framebuffer || last.image.isNull())
            return;
        image = last.image;
    }

    // Two surfaces of the current size alternate, so the one on screen is never drawn into.
    const QSize size(wanted.width, wanted.height);
    if (m_surfaces[0].size() != size || m_surfaces[1].size() != size) {
        m_surfaces = {QImage(size, QImage::Format_RGB32), QImage(size, QImage::Format_RGB32)};
        // Null sources mark the contents as unknown, so the first render into each new surface
        // writes it whole.
        m_surfaceSources = {};
        m_next = 0;
        // After a failed allocation both surfaces are dropped, so their size no longer matches and
        // the next render tries again.
        if (m_surfaces[0].isNull() || m_surfaces[1].isNull()) {
            m_surfaces = {};
            return;
        }
    }
    const std::size_t next = std::size_t(m_next);
    QImage &surface = m_surfaces[next];
    m_next = 1 - m_next;
    if (m_plan.source() != image->size() || m_plan.target() != size) {
        m_plan = Plan(image->size(), size);
        m_surfaceSources = {};
    }
    // Unforced, a surface is brought up to date from the screen it shows, and the frame tells
    // what differs from the frame before it; forced, both are whole.
    const std::vector<std::uint8_t> stale =
        wanted.force ? std::vector<std::uint8_t>{} : changedRows(m_surfaceSources[next], *image);
    m_plan.run(*image, surface, stale.empty() ? nullptr : &stale);
    // The two comparisons differ because this surface is usually two frames old, while the
    // receiver last got the other one. If row 5 changed in the previous frame and row 9 in this
    // one, rows 5 and 9 are redrawn but only row 9 is reported.
    const std::vector<std::uint8_t> changed = wanted.force
                                                  ? std::vector<std::uint8_t>{}
                                                  : changedRows(m_surfaceSources[1 - next], *image);
    const QRegion changedRegion =
        changed.empty() ? QRegion(QRect(QPoint(0, 0), size)) : m_plan.targetRows(changed);
    m_surfaceSources[next] = *image;

    const std::uint32_t background = wanted.framebuffer->background();
    {
        std::lock_guard lock(m_wantedLock);
        // Set before the delivery is queued; otherwise `deliver` could clear the mark first and it
        // would then stay set, blocking later renders.
        m_wanted.inFlight = true;
    }
    m_renderCount.fetch_add(1);
    // The lambda holds a QImage that shares the surface's pixels, so queuing a frame copies none.
    QMetaObject::invokeMethod(
        this,
        [this, frame = surface, background, sourceSize = image->size(), changedRegion] {
            deliver(frame, background, sourceSize, changedRegion);
        },
        Qt::QueuedConnection);
}

void M8SharpScaler::deliver(const QImage &frame, std::uint32_t background, QSize sourceSize,
                            const QRegion &changed)
{
    // The callback runs while the frame still counts as in flight, so no new render starts until
    // it returns.
    if (m_onFrame)
        m_onFrame(frame, background, sourceSize, changed);
    bool again = false;
    {
        std::lock_guard lock(m_wantedLock);
        again = m_wanted.waiting;
        m_wanted.inFlight = false;
        m_wanted.waiting = false;
    }
    // Signalled after the mark is cleared and the lock released; a render that still saw the mark
    // would only put itself off again.
    if (again)
        signal();
}

} // namespace quillo

#include "remote/M8SharpScaler.h"

#include <QMetaObject>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace quillo {

namespace {

// The image the scaler made last and the framebuffer that gave it, for forced renders when the
// framebuffer has nothing new. Shared by every scaler of the process.
struct LastImage {
    std::mutex lock;
    std::weak_ptr<M8FrameSource> framebuffer;
    QImage image;
};

LastImage &lastImage()
{
    static LastImage cache;
    return cache;
}

// p * (256 - weight) / 256 + q * weight / 256 per channel, rounded; weight in 1..255.
inline std::uint32_t blend(std::uint32_t p, std::uint32_t q, std::uint32_t weight)
{
    const std::uint32_t keep = 256 - weight;
    const std::uint32_t rb =
        (((p & 0x00FF00FFu) * keep + (q & 0x00FF00FFu) * weight + 0x00800080u) >> 8) & 0x00FF00FFu;
    const std::uint32_t ag =
        (((p >> 8) & 0x00FF00FFu) * keep + ((q >> 8) & 0x00FF00FFu) * weight + 0x00800080u) &
        0xFF00FF00u;
    return rb | ag;
}

// Both arrays hold whole pixels; the loop runs per byte so that the compiler can vectorise it.
void blendRows(const std::uint32_t *first, const std::uint32_t *second, std::uint32_t *out,
               std::size_t pixels, std::uint32_t weight)
{
    const auto *a = reinterpret_cast<const std::uint8_t *>(first);
    const auto *b = reinterpret_cast<const std::uint8_t *>(second);
    auto *o = reinterpret_cast<std::uint8_t *>(out);
    const std::uint16_t keep = std::uint16_t(256 - weight);
    const std::uint16_t take = std::uint16_t(weight);
    for (std::size_t i = 0; i < pixels * 4; ++i)
        o[i] = std::uint8_t((std::uint16_t(a[i] * keep + b[i] * take + 128)) >> 8);
}

} // namespace

// --- Plan ---

M8SharpScaler::Plan::Plan(QSize source, QSize target)
    : m_source(source), m_target(target), m_rows(axis(source.height(), target.height()))
{
    int column = 0;
    for (const Step &step : axis(source.width(), target.width())) {
        for (int k = 0; k < step.count; ++k, ++column) {
            m_nearest.push_back(step.from);
            if (step.weight != 0)
                m_blends.push_back({column, step.from, step.to, step.weight});
        }
    }
    for (auto &row : m_widened)
        row.resize(std::size_t(std::max(0, target.width())));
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
    const std::int64_t factor = std::max<std::int64_t>(1, (target + n - 1) / n);
    const std::int64_t enlarged = n * factor;
    const std::int64_t denominator = 2 * target;
    for (std::int64_t x = 0; x < target; ++x) {
        const std::int64_t numerator = (2 * x + 1) * enlarged - target; // >= 0: enlarged >= target
        std::int64_t index = numerator / denominator;
        std::int64_t weight =
            ((numerator % denominator) * 512 + denominator) / (2 * denominator); // 0..256
        if (index >= enlarged - 1) {
            index = enlarged - 1;
            weight = 0;
        }
        Step step;
        step.from = int(index / factor);
        step.to = int((index + 1) / factor);
        if (weight == 0 || step.from == step.to) {
            step.to = step.from;
            weight = 0;
        } else if (weight == 256) {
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

const std::uint32_t *M8SharpScaler::Plan::widened(const QImage &source, int row, int keep)
{
    for (std::size_t slot = 0; slot < 2; ++slot) {
        if (m_widenedRow[slot] == row)
            return m_widened[slot].data();
    }
    const std::size_t slot = m_widenedRow[0] == keep             ? 1
                             : m_widenedRow[1] == keep           ? 0
                             : m_widenedRow[0] < m_widenedRow[1] ? 0
                                                                 : 1;
    const auto *line = reinterpret_cast<const std::uint32_t *>(source.constScanLine(row));
    std::uint32_t *out = m_widened[slot].data();
    const int *nearest = m_nearest.data();
    const std::size_t width = m_nearest.size();
    for (std::size_t x = 0; x < width; ++x)
        out[x] = line[nearest[x]];
    const Blend *edges = m_blends.data();
    const std::size_t edgeCount = m_blends.size();
    for (std::size_t i = 0; i < edgeCount; ++i)
        out[edges[i].column] = blend(line[edges[i].from], line[edges[i].to], edges[i].weight);
    m_widenedRow[slot] = row;
    return out;
}

// Every source row is widened once; target rows copy a widened row or blend two of them.
void M8SharpScaler::Plan::run(const QImage &source, QImage &target)
{
    m_widenedRow = {-1, -1};
    uchar *bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    const std::size_t width = std::size_t(m_target.width());
    int y = 0;
    for (const Step &row : m_rows) {
        auto *out = reinterpret_cast<std::uint32_t *>(bits + y * stride);
        const std::uint32_t *from = widened(source, row.from, -1);
        if (row.weight == 0)
            std::memcpy(out, from, width * sizeof(std::uint32_t));
        else
            blendRows(from, widened(source, row.to, row.from), out, width, row.weight);
        // The rows of one block interior are the same row.
        for (int k = 1; k < row.count; ++k)
            std::memcpy(bits + (y + k) * stride, out, width * sizeof(std::uint32_t));
        y += row.count;
    }
}

// --- M8SharpScaler ---

M8SharpScaler::M8SharpScaler(QObject *parent) : QObject(parent), m_worker(new QObject)
{
    m_worker->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("quillo.main.remote-scaler"));
    m_thread.start(QThread::HighestPriority);
}

M8SharpScaler::~M8SharpScaler()
{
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
    const auto factor = [](int from, int to) {
        return from < 1 || to < 1 ? 1 : std::max(1, (to + from - 1) / from);
    };
    return {factor(source.width(), target.width()), factor(source.height(), target.height())};
}

QImage M8SharpScaler::scale(const QImage &source, QSize target)
{
    if (source.isNull() || target.isEmpty())
        return {};
    const QImage pixels =
        source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
            ? source
            : source.convertToFormat(QImage::Format_RGB32);
    QImage out(target, QImage::Format_RGB32);
    if (out.isNull())
        return {};
    Plan plan(pixels.size(), target);
    plan.run(pixels, out);
    return out;
}

// Repeated signals before the render runs merge into one.
void M8SharpScaler::signal()
{
    if (!m_signalled.exchange(true))
        QMetaObject::invokeMethod(
            m_worker, [this] { render(); }, Qt::QueuedConnection);
}

void M8SharpScaler::render()
{
    m_signalled.store(false);
    Wanted wanted;
    {
        std::lock_guard lock(m_wantedLock);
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
        if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32)
            image = image->convertToFormat(QImage::Format_RGB32);
        std::lock_guard lock(last.lock);
        last.framebuffer = wanted.framebuffer;
        last.image = *image;
    } else {
        if (!wanted.force)
            return;
        std::lock_guard lock(last.lock);
        if (last.framebuffer.lock() != wanted.framebuffer || last.image.isNull())
            return;
        image = last.image;
    }

    // Two surfaces of the current size alternate, so the one on screen is never drawn into.
    const QSize size(wanted.width, wanted.height);
    if (m_surfaces[0].size() != size || m_surfaces[1].size() != size) {
        m_surfaces = {QImage(size, QImage::Format_RGB32), QImage(size, QImage::Format_RGB32)};
        m_next = 0;
        if (m_surfaces[0].isNull() || m_surfaces[1].isNull()) {
            m_surfaces = {};
            return;
        }
    }
    QImage &surface = m_surfaces[std::size_t(m_next)];
    m_next = 1 - m_next;
    if (m_plan.source() != image->size() || m_plan.target() != size)
        m_plan = Plan(image->size(), size);
    m_plan.run(*image, surface);

    const std::uint32_t background = wanted.framebuffer->background();
    {
        std::lock_guard lock(m_wantedLock);
        m_wanted.inFlight = true;
    }
    m_renderCount.fetch_add(1);
    QMetaObject::invokeMethod(
        this,
        [this, frame = surface, background, sourceSize = image->size()] {
            deliver(frame, background, sourceSize);
        },
        Qt::QueuedConnection);
}

void M8SharpScaler::deliver(const QImage &frame, std::uint32_t background, QSize sourceSize)
{
    if (m_onFrame)
        m_onFrame(frame, background, sourceSize);
    bool again = false;
    {
        std::lock_guard lock(m_wantedLock);
        again = m_wanted.waiting;
        m_wanted.inFlight = false;
        m_wanted.waiting = false;
    }
    if (again)
        signal();
}

} // namespace quillo

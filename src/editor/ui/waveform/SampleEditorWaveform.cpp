/*
 * Shows the sample as a lane on top, the waveform below it and a navigator child at the bottom,
 * and hands pointer input to WaveformInput. Model, theme and playback signals lead to repaints;
 * paintEvent() takes one Layout and draws everything from it, blitting cached tile images first
 * and painting the moving overlays directly on top. During playback a timer moves the playhead and
 * marks just the narrow areas it touches as dirty, so a frame need not repaint the whole view.
 * Content x is view x plus the scroll offset, and the wave methods paint with y 0 at the lane's
 * lower edge.
 */
#include "editor/ui/waveform/SampleEditorWaveform.h"

#include "audio/SampleEditorTransport.h"
#include "core/Clock.h"
#include "design/Theme.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/waveform/CompressorTrail.h"
#include "editor/ui/waveform/SampleEditorWaveformNavigator.h"
#include "editor/ui/waveform/WaveformInput.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace quillo {

namespace {

// The time between the two tries to claim the key focus after a show or an activation. The second
// try judges the focus as it stands by then.
constexpr auto kFocusClaimDelay = std::chrono::milliseconds(50);

// Calls `draw(index, lower, upper, place, columns)` for each tile of `span` whose place in the
// view (`height` high at the top of the painter) meets `dirty` within the view's `width`;
// `columns` are the tile's device columns there.
template <class Draw>
void forEachDirtyTile(const TileSpan &span, double tileWidth, double contentWidth, double offset,
                      double width, double height, double ratio, const QRect &dirty, Draw &&draw)
{
    // The dirty span is cut to the view. QRect::right() names the last pixel inside the rectangle,
    // so the open end is one further.
    const double dirtyLeft = std::max(static_cast<double>(dirty.left()), 0.0);
    const double dirtyRight = std::min(static_cast<double>(dirty.right() + 1), width);
    for (int i = span.first; i < span.last; ++i) {
        const double x0 = tileWidth * i;
        // The last tile ends with the content and may be narrower than the rest.
        const double x1 = std::min(x0 + tileWidth, contentWidth);
        const QRectF place(x0 - offset, 0, x1 - x0, height);
        // Rounding the place outward keeps a tile that covers just a fraction of a dirty pixel.
        if (!dirty.intersects(place.toAlignedRect()))
            continue;
        // Measured from the tile's own left edge, so a thin dirty strip asks for a few columns and
        // not for the whole tile.
        const TileColumns columns =
            tileColumns(std::max(dirtyLeft, place.left()) - place.left(),
                        std::min(dirtyRight, place.right()) - place.left(), x1 - x0, ratio);
        if (!columns.empty())
            draw(i, x0, x1, place, columns);
    }
}

// Blits the drawn columns of a tile image at its place.
void blitColumns(QPainter &painter, const QRectF &place, const QImage &image, TileColumns columns)
{
    // Columns count device pixels while the target is in logical points. At ratio 2, columns 100
    // to 300 land 50 points into the tile and are 100 points wide.
    const double ratio = image.devicePixelRatio();
    // The image can be narrower than the columns asked for; reading past its edge would stretch
    // the rest over too wide a target.
    const int count = std::min(columns.last, image.width()) - columns.first;
    if (count <= 0)
        return;
    painter.drawImage(QRectF(place.left() + columns.first / ratio, place.top(), count / ratio,
                             image.height() / ratio),
                      image, QRectF(columns.first, 0, count, image.height()));
}

} // namespace

SampleEditorWaveform::SampleEditorWaveform(SampleEditorViewModel &model, QWidget *parent)
    : QWidget(parent), m_model(&model), m_input(std::make_unique<WaveformInput>(*this))
{
    m_navigator = new SampleEditorWaveformNavigator(model, this);
    // A stop of the Tab round: its keys move the cursor and the selection.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Waveform"));
    // Qt goes on clearing the background before a paint, which the wave area relies on when there
    // is no geometry and no tile covers it.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Qt's default coarse timer may be off by about 5 percent, which would show as uneven playhead
    // motion.
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &SampleEditorWaveform::playheadFrame);
    connectModel(model);
}

// Deleting the WaveformInput held by m_input needs the complete type, which this file includes.
SampleEditorWaveform::~SampleEditorWaveform() = default;

// Ties the model's signals to repaints, to the spoken description and to the playhead. The
// connections have this widget as their context, so they end with it.
void SampleEditorWaveform::connectModel(SampleEditorViewModel &model)
{
    const auto repaint = [this] { updateStrips(); };
    m_drawn = drawn();
    connect(&model, &SampleEditorViewModel::processingChanged, this, [this] {
        // The recipe also changes in ways that do not show here. Comparing the drawn part with the
        // one last seen saves those repaints.
        if (const Drawn now = drawn(); now != m_drawn) {
            m_drawn = now;
            updateStrips();
        }
    });
    connect(&model.snap(), &SampleEditorSnap::snapHintChanged, this, repaint);
    connect(&model, &SampleEditorViewModel::timeSignatureChanged, this, repaint);
    connect(&model.loader(), &SampleEditorLoader::waveformChanged, this, repaint);
    connect(&model.loader(), &SampleEditorLoader::metadataChanged, this, repaint);
    // The editor's first stop: a reader hears the sample's facts with it, and with slices what
    // Tab does here.
    const auto describe = [this, &model] {
        const std::optional<SampleMetadata> &metadata = model.loader().metadata();
        QStringList parts;
        if (metadata)
            parts << metadata->spokenFacts();
        if (!model.processing().slices.empty())
            parts << kSliceKeysHelp;
        // The description is set just when its text differs, as Qt reports a new one to assistive
        // technology and processingChanged can come often.
        if (const QString description = parts.join(u' '); description != accessibleDescription())
            setAccessibleDescription(description);
    };
    connect(&model.loader(), &SampleEditorLoader::metadataChanged, this, describe);
    connect(&model, &SampleEditorViewModel::processingChanged, this, describe);
    // The metadata may have been loaded before the connections were made, so the first description
    // does not wait for a signal.
    describe();
    connect(&model.viewport(), &SampleEditorViewport::zoomChanged, this, repaint);
    connect(&model.viewport(), &SampleEditorViewport::displayZoomDBChanged, this, repaint);
    connect(&model.viewport().scrollOffset(), &WaveformScrollOffset::valueChanged, this, repaint);
    connect(&model.selection(), &SampleEditorSelection::selectedSliceChanged, this, repaint);
    connect(&model.selection(), &SampleEditorSelection::hotFadeChanged, this, repaint);
    connect(&model.detailLoader(), &WaveformDetailLoader::versionChanged, this, repaint);
    connect(&Theme::current(), &Theme::changed, this, repaint);
    connect(&model.playback(), &SampleEditorPlayback::isPlayingChanged, this,
            &SampleEditorWaveform::playStateChanged);
    // A cursor move while stopped takes the same path as a playback frame: the old and the new
    // place of the line are repainted.
    connect(&model.playback(), &SampleEditorPlayback::cursorSourceSecondsChanged, this,
            &SampleEditorWaveform::playheadFrame);
}

void SampleEditorWaveform::updateStrips()
{
    // The navigator's strip is left out. It is a child widget, and updating the area beneath it
    // would repaint it too.
    update(0, 0, width(), std::max(height() - static_cast<int>(kNavigatorHeight), 0));
}

SampleEditorWaveform::Drawn SampleEditorWaveform::drawn() const
{
    if (!m_model)
        return {};
    const SampleProcessing &recipe = m_model->processing();
    // Whether there is a compressor counts as drawn because the trail depends on it, apart from
    // what the geometry takes from the recipe.
    return {WaveformGeometryBuilder::GeometryKey::Drawn::of(recipe), recipe.compressor.has_value()};
}

SampleEditorViewModel *SampleEditorWaveform::model() const
{
    return m_model;
}

Clock &SampleEditorWaveform::clock() const
{
    // A clock set in m_clock takes the place of the steady one for both the playhead and the
    // delayed focus claims.
    return m_clock ? *m_clock : Clock::steady();
}

QSize SampleEditorWaveform::sizeHint() const
{
    return {600, 240};
}

QSize SampleEditorWaveform::minimumSizeHint() const
{
    return {100, kMinimumHeight};
}

// Gathers the sizes, the duration and the offset that painting and hit conversion share. Width and
// wave height are at least 1, so a collapsed widget causes no division by zero. Without a model
// the content fields keep their defaults, which is why callers test the duration first.
SampleEditorWaveform::Layout SampleEditorWaveform::layout() const
{
    Layout layout;
    layout.width = std::max(static_cast<double>(width()), 1.0);
    layout.waveHeight = std::max(height() - kNavigatorHeight - kLaneHeight, 1.0);
    if (!m_model)
        return layout;
    // At width 800 and zoom 4 the content is 3200 points wide, and offsets are measured in those
    // points.
    layout.contentWidth = layout.width * m_model->viewport().zoom();
    layout.duration = m_model->loader().durationSeconds();
    layout.offset = m_model->viewport().scrollOffset().value();
    return layout;
}

QRectF SampleEditorWaveform::waveArea() const
{
    const Layout now = layout();
    return {0, kLaneHeight, now.width, now.waveHeight};
}

// Builds the grid afresh from the model, in display time. There is none without a duration or a
// positive tempo, and the lane and the waveform then go without grid lines.
std::optional<LoopGrid> SampleEditorWaveform::loopGrid(const Layout &layout) const
{
    if (!m_model || !(layout.duration > 0))
        return std::nullopt;
    const std::optional<double> bpm = m_model->gridBPM(m_inputs.gridSwitch);
    if (!bpm || !(*bpm > 0))
        return std::nullopt;
    const TimeSignature &signature = m_model->timeSignature();
    return LoopGrid{
        .windowStart = m_model->trim().displayTrimStart(),
        .windowEnd = m_model->trim().displayTrimEnd(),
        .bpm = *bpm,
        .beatsPerBar = signature.beats,
        .unit = signature.unit,
        .level = EditorViewportMath::gridLevel(m_inputs.gridSetting, signature.unit, *bpm,
                                               layout.contentWidth / layout.duration),
    };
}

// Describes the finer tiles used when the zoom asks for them; without them the waveform is drawn
// from the geometry in tiles of the fixed width.
std::optional<SampleEditorWaveform::DetailTiles>
SampleEditorWaveform::detailTiles(const Layout &layout) const
{
    if (!m_model || !m_model->zoom().needsDetailTiles(layout.width))
        return std::nullopt;
    const double zoom = m_model->viewport().zoom();
    const double rung = EditorViewportMath::zoomRung(zoom);
    return DetailTiles{
        .rungWidth = layout.width * rung,
        .slot = rung > 8 ? 2.0 : 3.0,
        .tileWidth = kTileWidth * zoom / rung,
        .mapping = m_model->zoom().frameMapping(),
    };
}

double SampleEditorWaveform::displaySecondsAt(double x) const
{
    const Layout now = layout();
    if (!(now.duration > 0))
        return 0;
    // The inverse of placing a time in the view, held to the sample's ends. With 10 seconds,
    // content width 3200 and offset 1200, x 400 gives 10 * 1600 / 3200 = 5.
    return now.duration * std::clamp((x + now.offset) / now.contentWidth, 0.0, 1.0);
}

void SampleEditorWaveform::setInputs(WaveformViewInputs inputs)
{
    m_inputs = std::move(inputs);
    updateStrips();
}

void SampleEditorWaveform::stateChanged()
{
    followAnchorRequest();
    updateStrips();
}

void SampleEditorWaveform::followAnchorRequest()
{
    const auto &request = m_state.anchorRequest;
    // Each request is carried out once. Without the comparison, a later state change such as a
    // hover would scroll back to the old anchor.
    if (!m_model || !request || request == m_appliedAnchor)
        return;
    // Noted before scrolling, so a call that comes back here during the scroll finds the request
    // done.
    m_appliedAnchor = request;
    m_model->viewport().scrollTo(request->seconds, request->fraction, layout().width);
}

void SampleEditorWaveform::claimKeyFocus()
{
    // A delayed claim can arrive after the widget was hidden again.
    if (!isVisible())
        return;
    // A control the keys went to keeps them: only a window that holds no control's focus (just
    // opened, or on the editor itself) gives them here.
    if (const QWidget *focused = window()->focusWidget(); focused && focused != this &&
                                                          focused->isVisible() &&
                                                          (focused->focusPolicy() & Qt::TabFocus))
        return;
    setFocus(Qt::OtherFocusReason);
}

void SampleEditorWaveform::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The widget can be shown in another top-level window than before, so the filter moves along
    // and does not go on listening to the old one.
    if (QWidget *top = window(); top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        top->installEventFilter(this);
    }
    claimKeyFocus();
    clock().callAfter(kFocusClaimDelay, this, [this] { claimKeyFocus(); });
    // The width is passed on here as well as on a resize, so the viewport has it from the first
    // show.
    if (m_model)
        m_model->viewport().setVisibleWidth(width());
}

bool SampleEditorWaveform::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::WindowDeactivate) {
        // The window that takes over is already the active one. One opened over the editor (a
        // popover, a sheet, the MIDI window) gives the keys back to the control that had them.
        const QWidget *over = QApplication::activeWindow();
        // Remembers whether the window taking over is parented to a widget of this one. For any
        // other window, or when no window of the application is active, coming back claims the
        // focus again.
        m_windowOverIt = over && over != m_watchedWindow && over->parentWidget() &&
                         over->parentWidget()->window() == m_watchedWindow;
    }
    // The flag is read and cleared together, and the order of the tests means that just an
    // activation of the watched window uses it up.
    if (watched == m_watchedWindow && event->type() == QEvent::WindowActivate &&
        !std::exchange(m_windowOverIt, false)) {
        claimKeyFocus();
        clock().callAfter(kFocusClaimDelay, this, [this] { claimKeyFocus(); });
    }
    // The window's events are watched, not consumed.
    return QWidget::eventFilter(watched, event);
}

void SampleEditorWaveform::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The navigator keeps its full height at the bottom. In a widget shorter than that it starts
    // at 0 and is cut off below.
    m_navigator->setGeometry(0, std::max(height() - static_cast<int>(kNavigatorHeight), 0), width(),
                             static_cast<int>(kNavigatorHeight));
    if (m_model)
        m_model->viewport().setVisibleWidth(width());
}

bool SampleEditorWaveform::trailShows() const
{
    return m_model && m_model->processing().compressor && m_model->playback().isPlaying();
}

QRect SampleEditorWaveform::playheadStrip(double x) const
{
    const Layout now = layout();
    // Two pixels either side of the line's own pixel: x 100.7 marks 98 to 102. A thicker line
    // would leave traces behind unless this grows with it.
    return QRect(static_cast<int>(std::floor(x)) - 2, static_cast<int>(kLaneHeight), 5,
                 static_cast<int>(std::ceil(now.waveHeight)));
}

QRect SampleEditorWaveform::trailBand() const
{
    const Layout now = layout();
    // The trail reaches a quarter of the wave height at most; the extra 2 pixels take in the lower
    // half of its 1.5 wide stroke.
    return QRect(0, static_cast<int>(kLaneHeight), width(),
                 static_cast<int>(std::ceil(now.waveHeight * 0.25)) + 2);
}

// Finds the playhead's x in the view, or nothing if it is out of sight or there is neither
// playback nor a cursor. During playback it advances m_playheadClock, so a call has an effect and
// belongs to the frame path, not to arbitrary repaints.
std::optional<double> SampleEditorWaveform::computePlayheadX(const Layout &layout)
{
    if (!m_model || !(layout.duration > 0))
        return std::nullopt;
    const SampleEditorPlayback &playback = m_model->playback();
    double time = 0;
    if (playback.isPlaying()) {
        const SampleEditorTransport *transport = m_model->transport();
        // Output time is mapped through the recipe the transport is playing, which may differ from
        // the one being edited. The current recipe stands in when there is no transport.
        const SampleProcessing &snapshot =
            transport ? transport->playbackProcessing() : m_model->processing();
        const double output = m_playheadClock.advance(playback.playbackTime(), clock().now());
        time = EditorViewportMath::sourceTime(snapshot, output);
    } else if (const std::optional<double> cursor = playback.cursorSourceSeconds()) {
        time = *cursor;
    } else {
        return std::nullopt;
    }
    // The time so far is in source seconds, while a reversed sample is shown end first: second 2
    // of 10 stands at 8.
    const double position = m_model->processing().reverse ? layout.duration - time : time;
    const double x = stripX(position, layout.duration, layout.contentWidth) - layout.offset;
    if (!playheadShows(x, layout.width))
        return std::nullopt;
    return x;
}

void SampleEditorWaveform::playheadFrame()
{
    // Both places are needed: the old strip wipes the line away and the new one draws it. Either
    // can be missing when the line enters or leaves the view.
    const std::optional<double> before = m_playheadX;
    m_playheadX = computePlayheadX(layout());
    QRegion dirty;
    if (before)
        dirty += playheadStrip(*before);
    if (m_playheadX)
        dirty += playheadStrip(*m_playheadX);
    // New trail points can appear anywhere up to the playhead, so its whole band is repainted
    // while it shows.
    if (trailShows())
        dirty += trailBand();
    if (!dirty.isEmpty())
        update(dirty);
}

void SampleEditorWaveform::playStateChanged()
{
    if (m_model && m_model->playback().isPlaying()) {
        const QScreen *display = screen();
        // A missing screen or one that reports no usable rate counts as 60 Hz.
        const double rate = display && display->refreshRate() > 1 ? display->refreshRate() : 60;
        // One tick per display frame in whole milliseconds: 60 Hz gives 17 and 144 Hz gives 7. The
        // lower bound of 1 matters because an interval of 0 would fire without pause.
        m_frameTimer.start(std::max(1, static_cast<int>(std::lround(1000 / rate))));
    } else {
        m_frameTimer.stop();
    }
    // The trail goes with playback, and the line changes its weight.
    m_playheadX = computePlayheadX(layout());
    // The whole of both strips is repainted, as the frame path stops marking the trail's band once
    // playback ends.
    updateStrips();
}

// Asks the model's builder for the geometry of the current zoom, recipe and selection, with a null
// overview while no waveform is loaded. It uses the model unchecked, so the caller has to test it;
// the result may be null, and the paint methods allow for that.
std::shared_ptr<const WaveformGeometry> SampleEditorWaveform::currentGeometry(const Layout &layout)
{
    const std::optional<SampleWaveform> &overview = m_model->loader().waveform();
    return m_model->geometry().geometry(m_model->zoom().geometryBins(layout.width),
                                        overview ? &*overview : nullptr, layout.duration,
                                        m_model->viewport().zoom(), m_model->processing(),
                                        m_model->selection().selectedSlice());
}

void SampleEditorWaveform::paintEvent(QPaintEvent *event)
{
    ++m_stats.paints;
    m_stats.painted += event->region();
    if (!m_model)
        return;
    QPainter painter(this);
    // The layout, geometry and grid are fetched once and handed down, so the lane, the tiles and
    // the overlays of one paint agree with each other.
    const Layout now = layout();
    const std::shared_ptr<const WaveformGeometry> geometry = currentGeometry(now);
    const std::optional<LoopGrid> grid = loopGrid(now);
    const Theme &theme = Theme::current();
    const WaveformColors colors =
        WaveformColors::of(theme.m8Palette(), theme.m8Accent(), m_inputs.gridContrast);
    // This is the bounding rectangle of the region. Two separate playhead strips therefore count
    // the tiles between them as dirty too.
    const QRect dirty = event->rect();

    if (dirty.intersects(QRectF(0, 0, now.width, kLaneHeight).toAlignedRect()))
        paintLane(painter, dirty, now, geometry, grid);

    painter.save();
    // From here y 0 is the top of the wave, so the dirty rectangle has to be shifted by the same
    // height. The clip keeps overlays out of the lane and the navigator.
    painter.translate(0, kLaneHeight);
    painter.setClipRect(QRectF(0, 0, now.width, now.waveHeight));
    paintWaveTiles(painter, dirty.translated(0, -static_cast<int>(kLaneHeight)), now, geometry,
                   grid, colors);
    // Overlays are painted anew over the tile images, so a moving playhead or trail does not make
    // the tiles change.
    paintOverlays(painter, now, geometry.get(), colors);
    painter.restore();
    // Painted after the restore, in widget coordinates and without the wave's clip, so the box may
    // overlap the lane.
    paintReadout(painter);
    // Both caches are told that the paint is over, even when the lane was not dirty.
    m_waveTiles.endPaint();
    m_laneTiles.endPaint();
}

void SampleEditorWaveform::paintLane(QPainter &painter, const QRect &dirty, const Layout &layout,
                                     const std::shared_ptr<const WaveformGeometry> &geometry,
                                     const std::optional<LoopGrid> &grid)
{
    const Theme &theme = Theme::current();
    const LaneColors colors = LaneColors::of(theme.m8Palette(), theme.m8Accent());
    // The background goes down before the geometry is tested, so the lane shows as an empty strip
    // while nothing is loaded.
    painter.fillRect(QRectF(0, 0, layout.width, kLaneHeight), colors.background);
    if (!geometry)
        return;
    const M8Theme::Typography &type = theme.m8Typography();
    const QFont labelFont = type.monoFont(9, QFont::Normal);
    const QFont tagFont = type.monoFont(9, QFont::ExtraBold);
    const double ratio = devicePixelRatioF();
    const TileSpan span =
        visibleTiles(layout.offset, layout.width, layout.contentWidth, kTileWidth);
    forEachDirtyTile(span, kTileWidth, layout.contentWidth, layout.offset, layout.width,
                     kLaneHeight, ratio, dirty,
                     [&](int i, double x0, double x1, const QRectF &place, TileColumns columns) {
                         // The tile carries all that affects its look, since comparing tiles is
                         // what tells a usable image from a stale one. Content width and hovered
                         // tag are part of it, so a zoom or a hover change makes the tiles in view
                         // differ from their earlier selves.
                         const LaneTile tile{
                             .index = i,
                             .lower = x0,
                             .upper = x1,
                             .geometryVersion = m_model->geometry().geometryVersion(),
                             .geometry = geometry,
                             .contentWidth = layout.contentWidth,
                             .height = kLaneHeight,
                             .colors = colors,
                             .labelFont = labelFont,
                             .tagFont = tagFont,
                             .hovered = m_state.hoveredLaneTag,
                             .loopGrid = grid,
                         };
                         // The difference in the cache's running count tells how many renders this
                         // request caused.
                         const int rendered = m_laneTiles.renders();
                         const QImage &image =
                             m_laneTiles.image(tile, ratio, columns, [&](QPainter &tilePainter) {
                                 tile.draw(tilePainter, m_glows);
                             });
                         m_stats.laneTilesRendered += m_laneTiles.renders() - rendered;
                         blitColumns(painter, place, image, columns);
                     });
}

void SampleEditorWaveform::paintWaveTiles(QPainter &painter, const QRect &dirty,
                                          const Layout &layout,
                                          const std::shared_ptr<const WaveformGeometry> &geometry,
                                          const std::optional<LoopGrid> &grid,
                                          const WaveformColors &colors)
{
    if (!geometry)
        return;
    const std::optional<DetailTiles> detail = detailTiles(layout);
    // The same width must be used to choose the tiles and to place them, or indices and positions
    // would drift apart.
    const double tileWidth = detail ? detail->tileWidth : kTileWidth;
    // Decibels to an amplitude factor: 0 dB is 1, 6 dB about 2 and 20 dB is 10.
    const double displayFactor = std::pow(10.0, m_model->viewport().displayZoomDB() / 20);
    WaveformDetailLoader &loader = m_model->detailLoader();
    const double ratio = devicePixelRatioF();
    const TileSpan span = visibleTiles(layout.offset, layout.width, layout.contentWidth, tileWidth);
    forEachDirtyTile(
        span, tileWidth, layout.contentWidth, layout.offset, layout.width, layout.waveHeight, ratio,
        dirty, [&](int i, double x0, double x1, const QRectF &place, TileColumns columns) {
            WaveformTile tile{
                .index = i,
                .lower = x0,
                .upper = x1,
                .geometryVersion = m_model->geometry().geometryVersion(),
                .geometry = geometry,
                .contentWidth = layout.contentWidth,
                .height = layout.waveHeight,
                .colors = colors,
                .loopGrid = grid,
                .detail = nullptr,
                .detailVersion = 0,
                .displayFactor = displayFactor,
            };
            if (detail) {
                // The request names the rung's width and not the current one, so it stays the same
                // while the zoom moves within a rung. When the loader's version changes, the view
                // repaints and asks here again.
                tile.detail = loader.detail({i, detail->rungWidth, detail->slot, detail->mapping});
                tile.detailVersion = loader.version();
            }
            const int rendered = m_waveTiles.renders();
            const std::int64_t drawn = m_waveTiles.columnsDrawn();
            const QImage &image =
                m_waveTiles.image(tile, ratio, columns, [&](QPainter &tilePainter) {
                    tile.draw(tilePainter, m_buffers);
                });
            m_stats.waveTilesRendered += m_waveTiles.renders() - rendered;
            m_stats.waveColumnsDrawn += m_waveTiles.columnsDrawn() - drawn;
            blitColumns(painter, place, image, columns);
        });
}

// Paints what lies over the tiles, from bottom to top: the hot fade, the compressor trail, the
// playhead, the snap tick and the threshold lines. It expects the painter to be moved to the top
// of the wave and clipped to it.
void SampleEditorWaveform::paintOverlays(QPainter &painter, const Layout &layout,
                                         const WaveformGeometry *geometry,
                                         const WaveformColors &colors)
{
    const Theme &theme = Theme::current();
    const M8Theme::Palette &palette = theme.m8Palette();
    const SampleEditorPlayback &playback = m_model->playback();
    const FadeHighlight highlight{
        .hotFade = m_model->selection().hotFade(),
        .geometryVersion = m_model->geometry().geometryVersion(),
        .geometry = geometry,
        .contentWidth = layout.contentWidth,
        .height = layout.waveHeight,
        .colors = colors,
    };
    highlight.draw(painter, layout.offset, layout.width);

    if (trailShows() && layout.duration > 0) {
        const SampleEditorTransport *transport = m_model->transport();
        const SampleProcessing &snapshot =
            transport ? transport->playbackProcessing() : m_model->processing();
        // The trail's end goes through the same mapping and reversal as the playhead. It reads the
        // playback time directly, so painting does not advance m_playheadClock.
        double head = EditorViewportMath::sourceTime(snapshot, playback.playbackTime());
        if (m_model->processing().reverse)
            head = layout.duration - head;
        CompressorTrail::draw(painter,
                              CompressorTrail::trailSegments(
                                  playback.compressorGRTrail(), layout.width, layout.contentWidth,
                                  layout.duration, layout.offset, layout.waveHeight, head),
                              theme.m8AccentText());
    }

    // While stopped, a scroll or zoom moves the line without any frame tick, so its place is
    // worked out here. While playing, the value from the last tick is used.
    if (!playback.isPlaying())
        m_playheadX = computePlayheadX(layout);
    if (m_playheadX)
        drawPlayhead(painter, *m_playheadX, layout.waveHeight, playback.isPlaying(), palette.warn);

    if (const auto &hint = m_model->snap().snapHint()) {
        drawSnapTick(painter, stripX(hint->displaySeconds, layout.duration, layout.contentWidth),
                     layout.offset, layout.width, layout.waveHeight, palette.ink0);
    }
    if (m_inputs.thresholdDB) {
        const ThresholdLines lines{
            .thresholdDB = *m_inputs.thresholdDB + m_model->viewport().displayZoomDB(),
            .startX =
                stripX(m_model->trim().displayTrimStart(), layout.duration, layout.contentWidth),
            .endX = stripX(m_model->trim().displayTrimEnd(), layout.duration, layout.contentWidth),
            .color = palette.ink1,
        };
        lines.draw(painter, layout.offset, layout.width, layout.waveHeight);
    }
}

void SampleEditorWaveform::paintReadout(QPainter &painter)
{
    if (!m_state.readout)
        return;
    const Theme &theme = Theme::current();
    const QFont font = theme.m8Typography().monoFont(9, QFont::Bold);
    const QFontMetricsF metrics(font);
    const QString &text = m_state.readout->text;
    // The added 8 and 4 are the padding of 4 and 2 on either side, which the text rectangle below
    // takes off again.
    const QRectF box(m_state.readout->x + 8, m_state.readout->y + 26,
                     metrics.horizontalAdvance(text) + 8, metrics.height() + 4);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.m8Palette().bg2);
    painter.drawRoundedRect(box, 2, 2);
    painter.setFont(font);
    painter.setPen(theme.m8Palette().ink0);
    painter.drawText(box.adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
}

void SampleEditorWaveform::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    m_input->mousePress(*event);
    // A press is accepted whatever the input makes of it, so the moves and the release that follow
    // come to this widget.
    event->accept();
}

void SampleEditorWaveform::mouseMoveEvent(QMouseEvent *event)
{
    // What the input does not use goes to QWidget, which by default ignores it so that the parent
    // can have it. Release, double click, wheel and context menu work the same way.
    if (!m_input->mouseMove(*event))
        QWidget::mouseMoveEvent(event);
}

void SampleEditorWaveform::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_input->mouseRelease(*event))
        QWidget::mouseReleaseEvent(event);
}

void SampleEditorWaveform::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_input->mouseDoubleClick(*event))
        QWidget::mouseDoubleClickEvent(event);
}

void SampleEditorWaveform::wheelEvent(QWheelEvent *event)
{
    if (!m_input->wheel(*event))
        QWidget::wheelEvent(event);
}

void SampleEditorWaveform::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_input->contextMenu(*event))
        QWidget::contextMenuEvent(event);
}

void SampleEditorWaveform::leaveEvent(QEvent *event)
{
    m_input->leave();
    QWidget::leaveEvent(event);
}

bool SampleEditorWaveform::event(QEvent *event)
{
    // Tab steps through the slices here (the editor's keys); Ctrl+Tab leaves at once, as in
    // Qt's own widgets that take Tab.
    if (event->type() == QEvent::KeyPress) {
        // This has to happen in event(), because QWidget::event() itself turns Tab into a focus
        // change before keyPressEvent() could see it.
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            (key->modifiers() & Qt::ControlModifier)) {
            event->accept();
            // Tab without Shift goes forward; Backtab, or Tab with Shift held, goes back. The key
            // counts as handled even if no other widget takes the focus.
            focusNextPrevChild(key->key() == Qt::Key_Tab &&
                               !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    // A gesture the input declines falls through to the base class like the other events.
    if (event->type() == QEvent::NativeGesture &&
        m_input->nativeGesture(*static_cast<QNativeGestureEvent *>(event)))
        return true;
    return QWidget::event(event);
}

} // namespace quillo

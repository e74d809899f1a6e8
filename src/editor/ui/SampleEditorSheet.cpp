#include "editor/ui/SampleEditorSheet.h"

#include "core/AppSettings.h"
#include "design/Theme.h"
#include "design/components/M8LCDPanel.h"
#include "design/components/M8Rule.h"
#include "design/components/M8SplitHandle.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorControlsSplit.h"
#include "editor/ui/EditorLoadMeter.h"
#include "editor/ui/EditorRenderProgress.h"
#include "editor/ui/SampleEditorFooter.h"
#include "editor/ui/SampleEditorFxPage.h"
#include "editor/ui/SampleEditorHeader.h"
#include "editor/ui/SampleEditorLoopPage.h"
#include "editor/ui/SampleEditorOutputPage.h"
#include "editor/ui/SampleEditorPageBar.h"
#include "editor/ui/SampleEditorSlicePage.h"
#include "editor/ui/SampleEditorTrimPage.h"
#include "editor/ui/SampleEditorWaveformRow.h"
#include "editor/ui/SampleExportChooser.h"
#include "editor/ui/waveform/SampleEditorWaveform.h"
#include "keys/KeyMapStore.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

namespace quillo {

namespace {

// A rounded panel on bg1 with a 1 pt border1 edge, as the page controls sit in.
class EditorPanelFrame : public QWidget
{
public:
    explicit EditorPanelFrame(QWidget *parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const M8Theme::Palette &palette = m8Palette();
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(shape, palette.bg1);
        painter.setPen(QPen(palette.border1, 1));
        painter.drawPath(shape);
    }
};

// The controls stack reports each change of its natural height.
class MeasuredStack : public QWidget
{
public:
    MeasuredStack(std::function<void()> changed, QWidget *parent)
        : QWidget(parent), m_changed(std::move(changed))
    {}

protected:
    bool event(QEvent *event) override
    {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)
            m_changed();
        return handled;
    }

private:
    std::function<void()> m_changed;
};

} // namespace

// The waveform block, the split handle and the controls scroller, placed by hand: the
// controls get exactly their computed height, the waveform block the rest.
class SampleEditorSheet::ControlsPane : public QWidget
{
public:
    explicit ControlsPane(SampleEditorSheet &sheet) : QWidget(&sheet), m_sheet(sheet) {}

    void place()
    {
        const int area = height();
        const int controls = static_cast<int>(std::lround(m_sheet.controlsHeight()));
        const int handle = static_cast<int>(M8SplitHandle::kHeight);
        const int waveformBottom = std::max(0, area - controls - handle);
        // Padding 16 at the sides, 16 above and 8 below.
        m_sheet.m_lcd->setGeometry(16, 16, std::max(0, width() - 32),
                                   std::max(0, waveformBottom - 24));
        m_sheet.m_splitHandle->setGeometry(0, waveformBottom, width(), handle);
        m_sheet.m_controlsScroller->setGeometry(0, waveformBottom + handle, width(), controls);
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    SampleEditorSheet &m_sheet;
};

SampleEditorViewModelOptions SampleEditorSheet::modelOptions(const SampleEditorPresentation &inputs)
{
    SampleEditorViewModelOptions options;
    options.fingerprintsSource = inputs.identity.macContext.has_value();
    options.clock = inputs.clock;
    options.backupBase = inputs.backupBase;
    return options;
}

SampleEditorSheet::SampleEditorSheet(const SampleEditorPresentation &inputs, QWidget *parent)
    : QWidget(parent), m_inputs(inputs), m_viewSettings(inputs.settings->defaults())
{
    SampleEditorViewModelOptions options = modelOptions(inputs);
    if (inputs.exportChooser) {
        options.exportChooser = inputs.exportChooser;
    } else {
        // The dialog finds the window the sheet is in when it opens.
        options.exportChooser = [this] { return std::make_unique<SampleExportChooser>(this); };
    }
    m_keys = inputs.keys ? inputs.keys : SampleEditorWindowController::shared().keyMap();
    if (!m_keys) {
        m_ownKeys = std::make_unique<KeyMapStore>(inputs.settings->defaults());
        m_keys = m_ownKeys.get();
    }
    m_model = new SampleEditorViewModel(inputs.identity.url, *inputs.player, *inputs.settings,
                                        std::move(options), this);

    setMinimumSize(kMinimumSize);
    setFocusPolicy(Qt::StrongFocus);
    // It holds the focus for the key map's keys: a screen reader names it then.
    setAccessibleName(QStringLiteral("Sample editor"));
    setAttribute(Qt::WA_OpaquePaintEvent);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QWidget *header = buildRow(m_headerLayout, 12);
    header->setMinimumHeight(32 + 24);
    column->addWidget(header);
    column->addWidget(buildRule());
    m_pageRow = new QWidget(this);
    auto *pageRowLayout = new QHBoxLayout(m_pageRow);
    pageRowLayout->setContentsMargins(16, 8, 16, 0);
    pageRowLayout->setSpacing(0);
    column->addWidget(m_pageRow);
    buildControlsPane();
    column->addWidget(m_controlsPane, 1);
    column->addWidget(buildRule());
    column->addWidget(buildRow(m_footerLayout, 12));
    buildMIDI();
    buildParts();

    connect(&m_model->selection(), &SampleEditorSelection::pageChanged, this,
            &SampleEditorSheet::pageChanged);
    connect(this, &SampleEditorSheet::stageSheetRequested, this,
            &SampleEditorSheet::openStageSheet);
    connect(&m_model->loopGrid(), &SampleEditorLoopGrid::loopBarsChanged, this,
            &SampleEditorSheet::clearBPMField);
    connect(m_model, &SampleEditorViewModel::timeSignatureChanged, this,
            &SampleEditorSheet::clearBPMField);
    connect(m_model, &SampleEditorViewModel::processingChanged, this,
            [this, trim = m_model->processing().trim]() mutable {
                if (m_model->processing().trim == trim)
                    return;
                trim = m_model->processing().trim;
                clearBPMField();
            });
    connect(&Theme::current(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

SampleEditorSheet::~SampleEditorSheet()
{
    disappear();
}

QWidget *SampleEditorSheet::buildRow(QHBoxLayout *&layout, int vertical)
{
    auto *row = new QWidget(this);
    row->setAutoFillBackground(false);
    layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, vertical, 16, vertical);
    layout->setSpacing(12);
    row->setProperty("quilloEditorBand", true);
    return row;
}

QWidget *SampleEditorSheet::buildRule()
{
    return new M8Rule(Qt::Horizontal, this);
}

void SampleEditorSheet::buildControlsPane()
{
    m_controlsPane = new ControlsPane(*this);
    m_lcd = new M8LCDPanel(m_controlsPane);
    m_lcd->setPadding(0);
    m_lcd->setRunning(false);
    m_waveformRow = new SampleEditorWaveformRow(*this);
    m_waveform = m_waveformRow->waveform();
    m_lcd->setContent(m_waveformRow);

    m_splitHandle = new M8SplitHandle(m_controlsPane);
    m_splitHandle->setToolTip(kSplitHelp);
    connect(m_splitHandle, &M8SplitHandle::dragChanged, this,
            &SampleEditorSheet::dragControlsHeight);
    connect(m_splitHandle, &M8SplitHandle::dragEnded, this, &SampleEditorSheet::endControlsDrag);
    connect(m_splitHandle, &M8SplitHandle::resetRequested, this,
            &SampleEditorSheet::resetControlsHeight);

    m_controlsScroller = new QScrollArea(m_controlsPane);
    m_controlsScroller->setFrameShape(QFrame::NoFrame);
    // The controls in it take the focus, not the area.
    m_controlsScroller->setFocusPolicy(Qt::NoFocus);
    m_controlsScroller->setWidgetResizable(true);
    m_controlsScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_controlsScroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_controlsScroller->viewport()->setAutoFillBackground(false);
    m_controlsStack = new MeasuredStack([this] { measureNaturalHeight(); }, nullptr);
    auto *stack = new QVBoxLayout(m_controlsStack);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(8);
    auto *pagePanel = new EditorPanelFrame(m_controlsStack);
    m_pagePanelLayout = new QVBoxLayout(pagePanel);
    m_pagePanelLayout->setContentsMargins(12, 8, 12, 8);
    m_pagePanelLayout->setSpacing(0);
    // The pages lie over each other: the area is as tall as the tallest kept one.
    m_pageArea = new QWidget(pagePanel);
    auto *layers = new QGridLayout(m_pageArea);
    layers->setContentsMargins(0, 0, 0, 0);
    layers->setSpacing(0);
    m_pagePanelLayout->addWidget(m_pageArea);
    stack->addWidget(pagePanel);
    stack->addStretch(1);
    m_controlsScroller->setWidget(m_controlsStack);
}

Clock &SampleEditorSheet::clock() const
{
    return m_inputs.clock ? *m_inputs.clock : Clock::steady();
}

void SampleEditorSheet::buildParts()
{
    m_loadMeter = new EditorLoadMeter(this);
    m_renderProgress = new EditorRenderProgress(this);
    m_header = new SampleEditorHeader(*this, *m_loadMeter);
    m_headerLayout->addWidget(m_header);
    m_pageBar = new SampleEditorPageBar(*this);
    m_pageRow->layout()->addWidget(m_pageBar);
    m_trimPage = new SampleEditorTrimPage(*this);
    m_slicePage = new SampleEditorSlicePage(*this);
    m_loopPage = new SampleEditorLoopPage(*this);
    m_fxPage = new SampleEditorFxPage(*this);
    m_outputPage = new SampleEditorOutputPage(*this);
    auto *layers = static_cast<QGridLayout *>(m_pageArea->layout());
    for (const SampleEditorSelection::EditorPage page : SampleEditorSelection::allPages()) {
        QWidget *controls = pageWidget(page);
        // A hidden page keeps its room, except FX, whose rows grow the area only while shown.
        QSizePolicy keeps = controls->sizePolicy();
        keeps.setRetainSizeWhenHidden(page != SampleEditorSelection::EditorPage::fx);
        controls->setSizePolicy(keeps);
        layers->addWidget(controls, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    }
    // Learning changes what the pages enable; the slice list lets go of the keys.
    connect(this, &SampleEditorSheet::learningChanged, this, [this] {
        if (learning())
            setListHasFocus(false);
        m_slicePage->learningChanged();
        m_loopPage->learningChanged();
        m_fxPage->refresh();
        m_outputPage->refresh();
    });
    m_footer = new SampleEditorFooter(*this, *m_renderProgress, clock());
    m_footerLayout->addWidget(m_footer);
    connect(&m_model->selection(), &SampleEditorSelection::pageChanged, this,
            &SampleEditorSheet::showPage);
    showPage();
}

QWidget *SampleEditorSheet::pageWidget(SampleEditorSelection::EditorPage page) const
{
    switch (page) {
    case SampleEditorSelection::EditorPage::trim:
        return m_trimPage;
    case SampleEditorSelection::EditorPage::slice:
        return m_slicePage;
    case SampleEditorSelection::EditorPage::loop:
        return m_loopPage;
    case SampleEditorSelection::EditorPage::fx:
        return m_fxPage;
    case SampleEditorSelection::EditorPage::output:
        return m_outputPage;
    }
    return m_trimPage;
}

void SampleEditorSheet::showPage()
{
    const SampleEditorSelection::EditorPage shown = m_model->selection().page();
    for (const SampleEditorSelection::EditorPage page : SampleEditorSelection::allPages())
        pageWidget(page)->setVisible(page == shown);
}

void SampleEditorSheet::setSliceMode(SampleSliceMode mode)
{
    if (mode == m_sliceMode)
        return;
    m_sliceMode = mode;
    Q_EMIT sliceModeChanged();
}

void SampleEditorSheet::measureNaturalHeight()
{
    if (!m_controlsStack || !m_controlsStack->layout())
        return;
    const double natural = m_controlsStack->layout()->sizeHint().height();
    if (natural == m_controlsNaturalHeight)
        return;
    m_controlsNaturalHeight = natural;
    if (m_controlsPane)
        m_controlsPane->place();
}

double SampleEditorSheet::controlsAreaHeight() const
{
    return m_controlsPane ? m_controlsPane->height() : 0;
}

double SampleEditorSheet::controlsHeight() const
{
    return EditorControlsSplit::controlsHeight(m_viewSettings.controlsHeightPreference(),
                                               m_controlsNaturalHeight, controlsAreaHeight());
}

void SampleEditorSheet::dragControlsHeight(double translation)
{
    const double start = m_controlsDragStart.value_or(controlsHeight());
    m_controlsDragStart = start;
    m_viewSettings.setControlsHeightPreference(EditorControlsSplit::draggedPreference(
        start, translation, m_controlsNaturalHeight, controlsAreaHeight()));
    m_controlsPane->place();
}

void SampleEditorSheet::resetControlsHeight()
{
    m_viewSettings.setControlsHeightPreference(0);
    m_controlsPane->place();
}

void SampleEditorSheet::closeWindow()
{
    if (m_closeWindow)
        m_closeWindow();
}

std::optional<EditorKeyFocus> SampleEditorSheet::keyFocus() const
{
    const QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return std::nullopt;
    if (focus == m_waveform)
        return EditorKeyFocus::waveform;
    if (focus == this)
        return EditorKeyFocus::editor;
    return std::nullopt;
}

void SampleEditorSheet::setClickVolume(double volume)
{
    m_viewSettings.setClickVolume(volume);
    if (m_appeared && !m_disappeared)
        m_model->setClickVolume(static_cast<float>(volume));
}

void SampleEditorSheet::setSnapToZero(bool on)
{
    m_viewSettings.setSnapToZero(on);
    if (m_appeared && !m_disappeared)
        m_model->snap().setSnapToZero(on);
    Q_EMIT snapToZeroChanged();
}

void SampleEditorSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_appeared)
        appear();
}

void SampleEditorSheet::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    m_model->setClickVolume(static_cast<float>(m_viewSettings.clickVolume()));
    m_model->snap().setSnapToZero(m_viewSettings.snapToZero());
    m_model->startLoading(kLoadBins, m_inputs.restoring);
    if (!m_monitoring) {
        qApp->installEventFilter(this);
        m_monitoring = true;
    }
    SampleEditorWindowController::shared().installSaveHook(m_model,
                                                           [this] { return saveOpenEditNow(); });
    SampleEditorPlayback &playback = m_model->playback();
    connect(&playback, &SampleEditorPlayback::dspLoadChanged, m_loadMeter, [this, &playback] {
        const std::optional<float> load = playback.dspLoad();
        const double now = std::chrono::duration<double>(clock().now().time_since_epoch()).count();
        m_loadMeter->update(load ? std::optional<double>(*load) : std::nullopt, now);
    });
    m_renderProgress->attach(m_model->renderFeed());
    m_registrations = new EffectCatalog::RegistrationWatcher(this);
    connect(m_registrations, &EffectCatalog::RegistrationWatcher::registrationsChanged, this,
            &SampleEditorSheet::reloadEffectCatalog);
    reloadEffectCatalog();
    startMIDIRouter();
    startPluginWindows();
    if (!QApplication::focusWidget() || QApplication::focusWidget()->window() != window())
        setFocus(Qt::OtherFocusReason);
    Q_EMIT appeared();
}

void SampleEditorSheet::disappear()
{
    if (m_disappeared)
        return;
    m_disappeared = true;
    SampleEditorWindowController::shared().removeSaveHook(m_model);
    if (m_monitoring) {
        qApp->removeEventFilter(this);
        m_monitoring = false;
    }
    if (m_appeared) {
        delete std::exchange(m_registrations, nullptr);
        ++m_effectCatalogRead;
        disconnect(&m_model->playback(), nullptr, m_loadMeter, nullptr);
        m_renderProgress->detach();
        stopPluginWindows();
        stopMIDIRouter();
        m_model->teardown();
    }
}

void SampleEditorSheet::reloadEffectCatalog()
{
    const std::uint64_t read = ++m_effectCatalogRead;
    m_workers.run([](std::stop_token) { return EffectCatalog::load(); },
                  [this, read](std::vector<EffectCatalog::Entry> entries) {
                      if (read != m_effectCatalogRead)
                          return;
                      m_effectCatalog = std::move(entries);
                      m_effectCatalogLoaded = true;
                      Q_EMIT effectCatalogChanged();
                  });
}

bool SampleEditorSheet::saveOpenEditNow()
{
    return m_model->loader().persistEdit(false);
}

void SampleEditorSheet::pageChanged()
{
    if (m_model->selection().page() != SampleEditorSelection::EditorPage::slice)
        setSliceMode(SampleSliceMode::off);
}

void SampleEditorSheet::clearBPMField()
{
    setBPMField(QString());
}

void SampleEditorSheet::setBPMField(const QString &text)
{
    if (text == m_bpmField)
        return;
    m_bpmField = text;
    Q_EMIT bpmFieldChanged();
}

void SampleEditorSheet::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const M8Theme::Palette &palette = m8Palette();
    painter.fillRect(event->rect(), palette.bg0);
    for (const QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->property("quilloEditorBand").toBool())
            painter.fillRect(child->geometry(), palette.bg1);
    }
}

} // namespace quillo

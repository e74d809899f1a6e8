/*
 * Shows the waveform's display zoom as a factor over a scale and a fader thumb, and lets the
 * thumb, a reset request or a double-click change it. The zoom is held in dB by the viewport, not
 * here. Each change is written there, and its change signal runs refresh, which updates readout,
 * scale and thumb together. The sample's processing is not touched.
 */
#include "editor/ui/SampleEditorLevelColumn.h"

#include "design/Theme.h"
#include "design/components/M8FaderThumb.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorColumnsMath.h"
#include "editor/ui/EditorMeterViews.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorSheet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

// Shared by the caption and the factor beside it, so both lines of text in the row match.
QFont sectionCaptionFont()
{
    QFont font = m8Typography().monoFont(9, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

} // namespace

SampleEditorSectionCaption::SampleEditorSectionCaption(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::current(), &Theme::changed, this, &SampleEditorSectionCaption::restyle);
    restyle();
}

// Starts from the label's present palette and replaces only the text colour. It must run again on
// a theme change because font and colour are copied into the label.
void SampleEditorSectionCaption::restyle()
{
    setFont(sectionCaptionFont());
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, m8Palette().ink2);
    setPalette(colours);
}

// The thumb works in dB while its shown number is a factor: 6 dB reads as 10^(6/20), about 2.0. On
// the way back a factor of 0 is raised to 1e-6, which gives -120 dB instead of an infinite
// logarithm.
SampleEditorLevelColumn::SampleEditorLevelColumn(SampleEditorSheet &sheet, QWidget *parent)
    : QWidget(parent), m_vm(sheet.model())
{
    setFixedWidth(70);
    auto *column = new QVBoxLayout(this);
    // The bottom margin equals the height of the NORMALIZE row in the input column, so at equal
    // column heights both scales end at the same level.
    column->setContentsMargins(0, 0, 0, 28);
    column->setSpacing(0);

    auto *captionRow = new QWidget(this);
    m_captionRow = captionRow;
    captionRow->setFixedHeight(26);
    auto *caption = new QHBoxLayout(captionRow);
    caption->setContentsMargins(0, 0, 0, 0);
    caption->setSpacing(4);
    caption->addWidget(new SampleEditorSectionCaption(QStringLiteral("LEVEL"), captionRow));
    caption->addStretch(1);
    m_readout = new QLabel(captionRow);
    m_readout->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_readout->setToolTip(kReadoutHelp);
    caption->addWidget(m_readout);
    column->addWidget(captionRow);

    auto *scaleRow = new QHBoxLayout();
    scaleRow->setContentsMargins(0, 0, 0, 0);
    scaleRow->setSpacing(4);
    m_scale = new WaveformLevelScale(this);
    m_scale->setFixedWidth(34);
    scaleRow->addWidget(m_scale);
    m_thumb = new M8FaderThumb(this);
    m_thumb->setKeyboardFocusable(true);
    m_thumb->setFixedWidth(32);
    m_thumb->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_thumb->setRange(-EditorColumns::kGainLimitDB, EditorColumns::kGainLimitDB);
    // A key's step of 1 dB reads as a factor of its own (1.1×, 1.3×…), as the wheel's does.
    m_thumb->setStep(1);
    m_thumb->setAccessibilityLabel(QStringLiteral("Waveform display zoom"));
    // Read as the factor the readout shows.
    m_thumb->setShownNumber([](double db) { return std::pow(10.0, db / 20); },
                            [](double factor) { return 20 * std::log10(std::max(factor, 1e-6)); },
                            0.01);
    m_thumb->setHelp(kThumbHelp);
    m_thumb->setShowsTrack(true);
    m_thumb->setPosition(&EditorColumns::displayZoomThumbPosition);
    m_thumb->setReading(&EditorColumns::displayZoomThumbReading);
    connect(m_thumb, &M8FaderThumb::valueProposed, this,
            [this](double db) { m_vm.viewport().setDisplayZoomDB(db); });
    connect(m_thumb, &M8FaderThumb::resetRequested, this,
            &SampleEditorLevelColumn::resetDisplayZoom);
    // A double-click resets too; the thumb's own gestures still see it.
    m_thumb->installEventFilter(this);
    // An event filter sees only what is sent to the object it is installed on, so the grab zone
    // needs its own beside the thumb's.
    m_thumb->grabZone()->installEventFilter(this);
    scaleRow->addWidget(m_thumb);
    column->addLayout(scaleRow, 1);

    sheet.midiLearn().dimWhileLearning(this);
    connect(&m_vm.viewport(), &SampleEditorViewport::displayZoomDBChanged, this,
            &SampleEditorLevelColumn::refresh);
    connect(&Theme::current(), &Theme::changed, this, &SampleEditorLevelColumn::refresh);
    // Comes last because refresh uses the readout, scale, thumb and caption row without checking
    // that they exist.
    refresh();
}

// Changes under 0.05 dB, a factor of about 1.006, count as no zoom and keep the quiet colour.
QColor SampleEditorLevelColumn::readoutColour() const
{
    const M8Theme::Palette &palette = m8Palette();
    return std::abs(m_vm.viewport().displayZoomDB()) >= 0.05 ? palette.ink0 : palette.ink2;
}

void SampleEditorLevelColumn::resetDisplayZoom()
{
    m_vm.viewport().setDisplayZoomDB(0);
}

// Needs no check of the watched object, as the filter sits only on the thumb and its grab zone.
bool SampleEditorLevelColumn::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick)
        resetDisplayZoom();
    return QWidget::eventFilter(watched, event);
}

void SampleEditorLevelColumn::refresh()
{
    const double db = m_vm.viewport().displayZoomDB();
    const QString factor = EditorColumns::zoomFactorText(db);
    // Text and font are set before the row is measured at the end. A row that needs 82 makes the
    // column 82 wide; one that needs 64 leaves it at 70, so the column can also shrink back.
    m_readout->setText(factor);
    m_readout->setFont(sectionCaptionFont());
    QPalette colours = m_readout->palette();
    colours.setColor(QPalette::WindowText, readoutColour());
    m_readout->setPalette(colours);
    m_scale->setDisplayZoomDB(db);
    m_thumb->setValue(db, factor);
    // The caption and the factor keep their whole text: the column grows past 70 for them.
    setFixedWidth(std::max(70, m_captionRow->layout()->sizeHint().width()));
}

} // namespace quillo

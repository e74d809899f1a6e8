#include "editor/ui/SampleEditorWaveformRow.h"

#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/waveform/SampleEditorWaveform.h"

#include <QHBoxLayout>

namespace quillo {

SampleEditorWaveformRow::SampleEditorWaveformRow(SampleEditorSheet &sheet, QWidget *parent)
    : QWidget(parent), m_sheet(sheet)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_waveform = new SampleEditorWaveform(sheet.model(), this);
    m_waveform->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    row->addWidget(m_waveform, 1);
}

} // namespace quillo

// The export side of the sample editor's view model: its export controller and what the
// controller reads and writes of it.
#include "editor/SampleEditorViewModel.h"

namespace quillo {

void SampleEditorViewModel::makeExportController(const AppSettings &settings, Options &options)
{
    m_exportController = new SampleExportController(
        m_sourcePath, std::move(options.backupBase),
        options.exportChooser ? options.exportChooser() : nullptr, settings, this);
    m_exportController->setEditor(this);
}

void SampleEditorViewModel::exportSample()
{
    m_inserts->captureEffectStates(false);
    m_exportController->exportSample();
}

void SampleEditorViewModel::exportSlice(int index)
{
    m_inserts->captureEffectStates(false);
    m_exportController->exportSlice(index);
}

void SampleEditorViewModel::setIsExporting(bool exporting)
{
    if (m_isExporting == exporting)
        return;
    m_isExporting = exporting;
    Q_EMIT isExportingChanged();
}

} // namespace quillo

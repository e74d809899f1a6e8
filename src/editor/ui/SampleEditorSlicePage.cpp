#include "editor/ui/SampleEditorSlicePage.h"

#include "editor/ui/SampleEditorSheet.h"

namespace quillo {

SampleEditorSlicePage::SampleEditorSlicePage(SampleEditorSheet &sheet, QWidget *parent)
    : QWidget(parent), m_sheet(sheet)
{}

} // namespace quillo

#include "editor/ui/SampleEditorLoopPage.h"

#include "editor/ui/SampleEditorSheet.h"

namespace quillo {

SampleEditorLoopPage::SampleEditorLoopPage(SampleEditorSheet &sheet, QWidget *parent)
    : QWidget(parent), m_sheet(sheet)
{}

} // namespace quillo

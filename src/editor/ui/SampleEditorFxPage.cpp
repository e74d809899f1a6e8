#include "editor/ui/SampleEditorFxPage.h"

#include "editor/ui/SampleEditorSheet.h"

namespace quillo {

SampleEditorFxPage::SampleEditorFxPage(SampleEditorSheet &sheet, QWidget *parent)
    : QWidget(parent), m_sheet(sheet)
{}

} // namespace quillo

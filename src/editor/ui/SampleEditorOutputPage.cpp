#include "editor/ui/SampleEditorOutputPage.h"

#include "editor/ui/SampleEditorSheet.h"

namespace quillo {

SampleEditorOutputPage::SampleEditorOutputPage(SampleEditorSheet &sheet, QWidget *parent)
    : QWidget(parent), m_sheet(sheet)
{}

} // namespace quillo

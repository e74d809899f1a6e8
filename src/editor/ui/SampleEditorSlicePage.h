#pragma once

#include <QWidget>

namespace quillo {

class SampleEditorSheet;

// The SLICE page: the slice mode row, the markers and the slice clusters, the slice list. Built
// once per sheet; follows the model's signals and writes through the model. GUI thread.
class SampleEditorSlicePage : public QWidget
{
    Q_OBJECT

public:
    explicit SampleEditorSlicePage(SampleEditorSheet &sheet, QWidget *parent = nullptr);

private:
    SampleEditorSheet &m_sheet;
};

} // namespace quillo

#pragma once

#include <QWidget>

namespace quillo {

class SampleEditorSheet;

// The LOOP page: the LOOP row and the tempo row. Built once per sheet; follows the model's signals
// and writes through the model. GUI thread.
class SampleEditorLoopPage : public QWidget
{
    Q_OBJECT

public:
    explicit SampleEditorLoopPage(SampleEditorSheet &sheet, QWidget *parent = nullptr);

private:
    SampleEditorSheet &m_sheet;
};

} // namespace quillo

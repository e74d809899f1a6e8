#pragma once

#include <QWidget>

namespace quillo {

class SampleEditorSheet;

// The FX page: the insert slot list, the Tail switch and the status line. Built once per sheet;
// follows the model's signals and writes through the model. GUI thread.
class SampleEditorFxPage : public QWidget
{
    Q_OBJECT

public:
    explicit SampleEditorFxPage(SampleEditorSheet &sheet, QWidget *parent = nullptr);

private:
    SampleEditorSheet &m_sheet;
};

} // namespace quillo

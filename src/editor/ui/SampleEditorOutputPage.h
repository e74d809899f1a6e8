#pragma once

#include <QWidget>

namespace quillo {

class SampleEditorSheet;

// The OUTPUT page: the COMP, TAPE and LIMIT cards and the meters row. Built once per sheet; follows
// the model's signals and writes through the model. GUI thread.
class SampleEditorOutputPage : public QWidget
{
    Q_OBJECT

public:
    explicit SampleEditorOutputPage(SampleEditorSheet &sheet, QWidget *parent = nullptr);

private:
    SampleEditorSheet &m_sheet;
};

} // namespace quillo

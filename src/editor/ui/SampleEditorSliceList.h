#pragma once

#include <QWidget>

#include <optional>
#include <vector>

class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace quillo {

class M8LEDToggle;
class SampleEditorSheet;
class SampleEditorSliceControls;
class SampleEditorViewModel;

// The slice list panel of the SLICE page: a header with Audition, then a scrolled column with
// one row of compact controls per slice marker while the list is switched on. Rows are made
// when markers are added or removed and update in place otherwise; the selected slice's row is
// highlighted and scrolled to the middle. A click on a row selects its slice and gives the list the
// arrow keys; the panel outlines itself in the accent colour while it has them, and gives them up
// when it goes away. GUI thread.
class SampleEditorSliceList : public QWidget
{
public:
    static constexpr int kMaxListHeight = 216;
    static constexpr int kScrollMs = 150;
    static inline const QString kHeaderHelp = QStringLiteral("↑ ↓ play the slice they land on");

    explicit SampleEditorSliceList(SampleEditorSheet &sheet, QWidget *parent = nullptr);

    M8LEDToggle *auditionSwitch() const { return m_audition; }
    QScrollArea *scroller() const { return m_scroller; }
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    // The row of slice `index`; nullptr when there is none.
    QWidget *row(int index) const;
    SampleEditorSliceControls *rowControls(int index) const;
    // A click on a row: selects the slice on the SLICE page and takes the arrow keys.
    void selectSliceRow(int index);
    // Scrolls the row of `index` to the middle, animated or at once.
    void scrollToRow(int index, bool animated);
    // Whether an animated scroll is under way.
    bool isScrolling() const;
    // Makes the rows the slices lack and drops the ones past the last slice; none while the list
    // is switched off.
    void syncRows();

    // Wide enough for the rows on one line; the layout narrows it when the sheet is narrower.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    class Row;
    void selectionChanged();

    SampleEditorSheet &m_sheet;
    SampleEditorViewModel &m_vm;
    M8LEDToggle *m_audition = nullptr;
    QScrollArea *m_scroller = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    std::vector<Row *> m_rows;
    QVariantAnimation *m_scroll = nullptr;
};

} // namespace quillo

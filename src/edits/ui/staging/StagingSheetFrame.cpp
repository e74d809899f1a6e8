/*
 * Builds the shell of a staging sheet and supplies the helpers that fill and run it. build() lays
 * out header, scrolling form and footer on the dialog and returns plain pointers to the parts a
 * caller fills; the widgets belong to the dialog's object tree. Rows then go in through
 * addToForm(), and present() opens the sheet. runStaging() hands the write to the caller's workers
 * and reports back only while the dialog still exists. Fonts and colours are passed on as
 * functions, so the theme is read when they are called, not when the sheet is built.
 */
#include "edits/ui/staging/StagingSheetFrame.h"

#include "core/ModelWorkers.h"
#include "design/Theme.h"
#include "design/components/ControlScrollArea.h"
#include "design/components/LineText.h"
#include "design/components/M8FieldFrame.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Label.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8TextField.h"
#include "design/components/PaletteBand.h"
#include "design/components/ScrollArea.h"
#include "design/components/WrappedText.h"
#include "edits/EditManifestStore.h"
#include "edits/staging/EditStagingService.h"

#include <QBoxLayout>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>

namespace quillo {

namespace {

// A layer over a field frame that strokes its edge in err while its test answers true; it
// follows the frame's size and lets every click through. It shows only while failing, so
// that assistive technology meets no nameless drawing over the field otherwise.
class FailingFieldEdge : public QWidget
{
public:
    // The test is called right here, so whatever it reads must already be set up, and must stay
    // valid as long as the frame, which owns this layer as its child.
    FailingFieldEdge(QWidget *frame, std::function<bool()> failing)
        : QWidget(frame), m_failing(std::move(failing))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        frame->installEventFilter(this);
        setGeometry(frame->rect());
        raise();
        setVisible(m_failing());
    }

protected:
    // isHidden() is this layer's own flag, whatever its ancestors show, so it equals m_failing()
    // exactly when the two disagree: hidden and failing, or shown and passing. Calling
    // setVisible() only then keeps an ordinary repaint of the frame from causing further changes.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // The frame repaints when the test's answer changes.
        if (event->type() == QEvent::Paint && isHidden() == m_failing())
            setVisible(m_failing());
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        if (!m_failing())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(StagingSheetFrame::ink(&M8Theme::Palette::err), 1));
        painter.setBrush(Qt::NoBrush);
        // A pen 1 wide is centred on its path, so the half-pixel inset keeps the whole stroke
        // inside: at width 100 the path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                                M8FieldFrame::kRadius, M8FieldFrame::kRadius);
    }

private:
    std::function<bool()> m_failing;
};

} // namespace

StagingSheetFrame StagingSheetFrame::build(QDialog *sheet, const QString &title)
{
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setMinimumSize(480, 380);
    sheet->resize(520, 520);

    StagingSheetFrame frame;
    auto *stack = new QVBoxLayout(sheet);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto *header = new PaletteBand(&M8Theme::Palette::bg1);
    frame.header = new QHBoxLayout(header);
    frame.header->setContentsMargins(16, 12, 16, 12);
    frame.header->setSpacing(8);
    frame.header->addWidget(new M8Label(title, true));
    stack->addWidget(header);
    stack->addWidget(PaletteBand::rule());

    auto *scroll = new ScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    holdControlsOnly(*scroll);
    auto *content = new QWidget;
    frame.form = new QVBoxLayout(content);
    frame.form->setContentsMargins(16, 16, 16, 16);
    frame.form->setSpacing(16);
    // This stretch must stay the last item: it keeps the rows at the top, and addToForm() counts
    // on its position.
    frame.form->addStretch(1);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    stack->addWidget(scroll, 1);
    stack->addWidget(PaletteBand::rule());

    auto *footer = new PaletteBand(&M8Theme::Palette::bg1);
    auto *buttons = new QHBoxLayout(footer);
    buttons->setContentsMargins(16, 12, 16, 12);
    buttons->setSpacing(12);
    frame.cancel = new M8GhostButton(QStringLiteral("CANCEL"), {}, M8ButtonSize::md);
    frame.stage = new M8PrimaryButton(QStringLiteral("STAGE"), {}, M8ButtonSize::md);
    buttons->addWidget(frame.cancel);
    buttons->addStretch(1);
    buttons->addWidget(frame.stage);
    stack->addWidget(footer);
    return frame;
}

void StagingSheetFrame::addToForm(QWidget *widget) const
{
    // Inserts just before the closing stretch: with two rows and the stretch, count() is 3 and the
    // new row gets index 2, after both rows.
    form->insertWidget(form->count() - 1, widget);
}

void StagingSheetFrame::showStageButton(bool staging, bool disabled) const
{
    stage->setTitle(staging ? QStringLiteral("STAGING\u2026") : QStringLiteral("STAGE"));
    // On while staging, so that it keeps the focus: off, it would pass the focus on to a control
    // the sheet drops as it closes. Its press does nothing meanwhile.
    stage->setEnabled(staging || !disabled);
}

QColor StagingSheetFrame::ink(PaletteColour colour)
{
    return Theme::current().m8Palette().*colour;
}

std::function<QFont()> StagingSheetFrame::mono(double base, QFont::Weight weight, double tracking)
{
    return [base, weight, tracking] {
        QFont font = Theme::current().m8Typography().monoFont(base, weight);
        // A tracking of 0 leaves the letter spacing the theme's font came with.
        if (tracking != 0)
            font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
        return font;
    };
}

std::function<QFont()> StagingSheetFrame::themed(M8Theme::TextRole role, QFont::Weight weight)
{
    return [role, weight] { return Theme::current().m8Typography().font(role, weight); };
}

// The line is made without a parent, so the caller has to place it in a layout or otherwise give
// it an owner.
LineText *StagingSheetFrame::line(const QString &text, std::function<QFont()> font,
                                  PaletteColour colour, Qt::TextElideMode elide)
{
    return new LineText(text, {std::move(font), [colour] { return ink(colour); }, elide});
}

LineText *StagingSheetFrame::sectionLabel(const QString &text)
{
    return line(text, mono(9, QFont::Bold, 1), &M8Theme::Palette::ink2);
}

void StagingSheetFrame::runStaging(
    ModelWorkers &workers, std::shared_ptr<const EditManifestStore> store,
    EditStagingService::Request request, QDialog *sheet,
    std::function<void(const std::optional<QString> &failure)> finished)
{
    // Becomes null when the sheet is destroyed, so a late result neither touches the sheet nor
    // calls `finished`, which may refer to it.
    const QPointer<QDialog> shown(sheet);
    // The task holds its own request and a share of the store, and nothing of the sheet, so it can
    // go on after the sheet is gone.
    workers.run(
        [store = std::move(store), request = std::move(request)](std::stop_token stop) {
            return EditStagingService::stage(request, *store, stop);
        },
        [shown, finished](const QString &) {
            if (!shown)
                return;
            // The sheet is accepted before `finished` runs, so the callback meets a sheet that has
            // already closed; on failure it stays open and the callback gets the text to show.
            shown->accept();
            finished(std::nullopt);
        },
        [shown, finished](std::exception_ptr error) {
            if (shown)
                finished(EditStagingService::failureText(error));
        });
}

void StagingSheetFrame::nameField(M8TextField *field, const QString &name)
{
    // Both the line edit and the frame around it get the name, so neither is nameless to assistive
    // technology.
    field->field()->input()->setAccessibleName(name);
    field->field()->setAccessibleName(name);
}

void StagingSheetFrame::outlineWhenFailing(M8TextField *field, std::function<bool()> failing)
{
    new FailingFieldEdge(field->field(), std::move(failing));
}

void StagingSheetFrame::present(QDialog *sheet)
{
    // Closing deletes the sheet, so it must come from new; open() returns at once, and the outcome
    // arrives through signals or callbacks.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

QStringList StagingSheetFrame::visibleTexts(const QWidget *root)
{
    QStringList texts;
    // Texts come in object-tree order, parents before their children, not by position on screen.
    // isVisibleTo() asks whether a widget would show if root did, so this also works before the
    // sheet is shown.
    for (const QWidget *widget : root->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(root))
            continue;
        if (const auto *text = qobject_cast<const LineText *>(widget))
            texts.append(text->text());
        else if (const auto *wrapped = qobject_cast<const WrappedText *>(widget))
            texts.append(wrapped->text());
    }
    return texts;
}

} // namespace quillo

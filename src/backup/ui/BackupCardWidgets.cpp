/*
 * Turns palette roles into theme colours and fonts, and builds the text lines, boxes and repeating
 * calls that panel sections are made of. Text widgets receive functions instead of finished fonts
 * and colours, so each evaluation reads the theme current at that moment. A section is rebuilt by
 * emptying its layout with clearLayout, adding new widgets and then calling showAdded. Ticker
 * keeps at most one call pending on the Clock it refers to, which must outlive it because its
 * destructor may still cancel there.
 */
#include "backup/ui/BackupCardWidgets.h"

#include "design/M8Theme.h"
#include "design/Theme.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quillo::BackupCardWidgets {

QColor colour(BackupCardTexts::Colour role)
{
    const Theme &theme = Theme::current();
    const M8Theme::Palette &palette = theme.m8Palette();
    switch (role) {
    case BackupCardTexts::Colour::ok:
        return palette.ok;
    case BackupCardTexts::Colour::warn:
        return palette.warn;
    case BackupCardTexts::Colour::err:
        return palette.err;
    case BackupCardTexts::Colour::accent:
        return theme.m8AccentText();
    case BackupCardTexts::Colour::ink1:
        return palette.ink1;
    case BackupCardTexts::Colour::ink2:
        return palette.ink2;
    // Leaves the switch so that the return below serves ink3 and also any value outside the
    // enumerators.
    case BackupCardTexts::Colour::ink3:
        break;
    }
    return palette.ink3;
}

QFont mono(double base, QFont::Weight weight, double tracking)
{
    QFont font = Theme::current().m8Typography().monoFont(base, weight);
    if (tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

QFont body()
{
    return Theme::current().m8Typography().bodyFont();
}

ColourFn ink(BackupCardTexts::Colour role)
{
    // Captures the role, not a colour, so a theme change takes effect at the next call.
    return [role] { return colour(role); };
}

ColourFn ink0()
{
    return [] { return Theme::current().m8Palette().ink0; };
}

LineText *monoLine(const QString &text, double base, ColourFn colourFn, QFont::Weight weight,
                   Qt::TextElideMode elide, double tracking)
{
    return new LineText(
        text, {[base, weight, tracking] { return mono(base, weight, tracking); }, colourFn, elide});
}

LineText *bodyLine(const QString &text, ColourFn colourFn, Qt::TextElideMode elide)
{
    return new LineText(text, {[] { return body(); }, colourFn, elide});
}

WrappedText *bodyText(const QString &text, ColourFn colourFn)
{
    return new WrappedText(text, {[] { return body(); }, colourFn});
}

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Hidden now, deleted later, and with its parent should that go first.
            widget->hide();
            widget->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearLayout(inner);
        }
        // takeAt gave up ownership of the item. For a nested layout the item is the layout itself,
        // emptied by the recursion above.
        delete item;
    }
}

void showAdded(QLayout *layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *widget = item->widget()) {
            // A child that was never shown also reports isHidden(); the attribute is set only once
            // show or hide was called explicitly, which tells the two apart.
            if (!(widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide)))
                widget->show();
        } else if (QLayout *inner = item->layout()) {
            showAdded(inner);
        }
    }
}

Box::Box(double radius, Fill fill, Border border, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_fill(fill), m_border(border)
{}

void Box::paintEvent(QPaintEvent *)
{
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the path, so a half-unit inset keeps the stroke inside: at width 100
    // the path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(frame, m_radius, m_radius);
    painter.fillPath(path, m_fill == Fill::bg1 ? palette.bg1 : palette.bgLCD);
    if (m_border != Border::none) {
        painter.setPen(QPen(m_border == Border::border0 ? palette.border0 : palette.border1, 1));
        painter.drawPath(path);
    }
}

void LinkText::mouseReleaseEvent(QMouseEvent *event)
{
    LineText::mouseReleaseEvent(event);
    // Releasing outside the text after a press abandons the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

Ticker::Ticker(Clock &clock, Clock::Duration interval, std::function<void()> tick, QObject *parent)
    : QObject(parent), m_clock(clock), m_interval(interval), m_tick(std::move(tick))
{}

Ticker::~Ticker()
{
    stop();
}

void Ticker::start()
{
    // Starting again while running keeps the pending call and its timing.
    if (m_call == 0)
        schedule();
}

void Ticker::stop()
{
    if (m_call != 0)
        m_clock.cancel(m_call);
    m_call = 0;
}

void Ticker::schedule()
{
    m_call = m_clock.callAfter(m_interval, this, [this] {
        m_call = 0;
        // Booked before the tick runs, so a tick that calls stop() cancels the next call. In the
        // reverse order, stop() would find nothing pending and the ticker would carry on.
        schedule();
        m_tick();
    });
}

void setOpacity(QWidget *widget, double opacity)
{
    if (opacity >= 1.0) {
        // Qt deletes the widget's previous effect here, as it does when a new one is installed
        // below.
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(opacity);
    widget->setGraphicsEffect(effect);
}

Box *stateBox(QLayout *content, int margin)
{
    auto *box = new Box(6, Box::Fill::bg1, Box::Border::border1);
    content->setContentsMargins(margin, margin, margin, margin);
    // Hands the layout to the box and reparents its widgets; the box itself has no parent until
    // the caller places it.
    box->setLayout(content);
    return box;
}

} // namespace quillo::BackupCardWidgets

#pragma once

#include "backup/ui/BackupCardTexts.h"
#include "core/Clock.h"
#include "design/components/LineText.h"
#include "design/components/WrappedText.h"

#include <QColor>
#include <QFont>
#include <QLayout>
#include <QWidget>

#include <functional>

// Small building blocks shared by the card panel's sections. GUI thread.
namespace quillo::BackupCardWidgets {

QColor colour(BackupCardTexts::Colour role);
// The monospaced font at a base size of the type scale, with letter tracking.
QFont mono(double base, QFont::Weight weight = QFont::Normal, double tracking = 0);
QFont body();
using ColourFn = std::function<QColor()>;
ColourFn ink(BackupCardTexts::Colour role);
ColourFn ink0();

LineText *monoLine(const QString &text, double base, ColourFn colour,
                   QFont::Weight weight = QFont::Normal, Qt::TextElideMode elide = Qt::ElideNone,
                   double tracking = 0);
LineText *bodyLine(const QString &text, ColourFn colour, Qt::TextElideMode elide = Qt::ElideNone);
WrappedText *bodyText(const QString &text, ColourFn colour);

// Removes every item of `layout` now; its widgets are deleted on the next event-loop turn, so
// a button may clear the section it sits in from its own click.
void clearLayout(QLayout *layout);
// Shows now every widget put into `layout` (and its inner layouts) that was not hidden on
// purpose: a layout of a shown widget would show them only on the next event-loop turn, so a
// rebuilt section would flash empty.
void showAdded(QLayout *layout);

// A rounded box behind its children: fill and inner 1 pt border from the palette.
class Box : public QWidget
{
public:
    enum class Fill { bg1, bgLCD };
    enum class Border { none, border0, border1 };
    Box(double radius, Fill fill, Border border, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_radius;
    Fill m_fill;
    Border m_border;
};

// A clickable one-line text (an underlined link look is the caller's font choice).
class LinkText : public LineText
{
    Q_OBJECT

public:
    using LineText::LineText;

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// Calls `tick` every `interval` on `clock` between start() and stop(); the sections start it
// when shown and stop it when hidden.
class Ticker : public QObject
{
public:
    Ticker(Clock &clock, Clock::Duration interval, std::function<void()> tick, QObject *parent);
    ~Ticker() override;
    void start();
    void stop();
    bool isRunning() const { return m_call != 0; }

private:
    void schedule();

    Clock &m_clock;
    Clock::Duration m_interval;
    std::function<void()> m_tick;
    Clock::CallId m_call = 0;
};

// Sets the opacity a control is drawn at (1: no effect).
void setOpacity(QWidget *widget, double opacity);

// The box of the panel's state area and option rows: radius 6, bg1, border1.
Box *stateBox(QLayout *content, int margin);

} // namespace quillo::BackupCardWidgets

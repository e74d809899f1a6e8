/*
 * Gives scroll bars a style sheet in the theme's colours. An event filter on the application
 * catches a bar's polish event, marks the bar with a dynamic property and styles it. When the
 * theme changes, the marked bars get a newly built sheet.
 */
#include "design/ScrollBarTheme.h"

#include "design/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>

namespace quillo {

namespace {

constexpr char kThemedProperty[] = "quilloScrollBarThemed";

QString rgba(const QColor &color)
{
    // alpha() runs from 0 to 255, so an opaque colour ends in 255.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

QString styleSheet()
{
    const M8Theme::Palette &p = Theme::current().m8Palette();
    // The colours are fixed as text here, so a theme change needs a new sheet. A 10px bar less the
    // 2px margin on both sides leaves a 6px handle, which the 3px radius rounds fully.
    return QStringLiteral(
               "QScrollBar:vertical { background: %1; width: 10px; margin: 0; border: none; }"
               "QScrollBar:horizontal { background: %1; height: 10px; margin: 0; border: none; }"
               "QScrollBar::handle:vertical { background: %2; min-height: 24px; border-radius: "
               "3px; margin: 2px; }"
               "QScrollBar::handle:horizontal { background: %2; min-width: 24px; border-radius: "
               "3px; margin: 2px; }"
               "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %3; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; "
               "background: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(rgba(p.bg0), rgba(p.border1), rgba(p.ink2));
}

// Styles each scroll bar as it is first polished.
class ScrollBarPolisher : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish) {
            if (auto *bar = qobject_cast<QScrollBar *>(watched);
                bar && !bar->property(kThemedProperty).toBool()) {
                // Marked before styling, so a polish event set off by the new sheet would not
                // style the bar again.
                bar->setProperty(kThemedProperty, true);
                applyScrollBarTheme(*bar);
            }
        }
        // The event is only observed; the bar still receives it.
        return false;
    }
};

} // namespace

void applyScrollBarTheme(QScrollBar &bar)
{
    bar.setStyleSheet(styleSheet());
}

QObject *installScrollBarTheme(QApplication &app)
{
    auto *polisher = new ScrollBarPolisher(&app);
    app.installEventFilter(polisher);
    // With the polisher as context, deleting it also ends these updates, and bars already styled
    // keep their last colours.
    QObject::connect(&Theme::current(), &Theme::changed, polisher, [] {
        const QWidgetList widgets = QApplication::allWidgets();
        for (QWidget *widget : widgets) {
            if (auto *bar = qobject_cast<QScrollBar *>(widget);
                bar && bar->property(kThemedProperty).toBool())
                applyScrollBarTheme(*bar);
        }
    });
    return polisher;
}

} // namespace quillo

/*
 * Builds the small pieces the settings sections share: controls tied to one key of AppSettings, a
 * boxed path line, and helpers for rows and the version text. A bound control takes its first
 * value from the read function, sends user changes to the write function, and reads again when
 * settingChanged names its key. The store must therefore emit that signal for a change made
 * elsewhere to appear.
 */
#include "app/settings/SettingsRows.h"

#include "core/AppSettings.h"
#include "core/AppVersion.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8Segmented.h"
#include "design/components/M8SegmentedOption.h"
#include "design/components/M8SettingsRow.h"
#include "design/components/M8Toggle.h"
#include "design/components/WrappedText.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>

#ifndef QUILLO_GIT_COMMIT
// A build may define this beforehand, and it must expand to a quoted literal because versionText
// hands it to QStringLiteral.
#define QUILLO_GIT_COMMIT ""
#endif

namespace quillo::settingsRows {

namespace {

// The path well draws its own box around the line.
class PathWell : public LineText
{
public:
    using LineText::LineText;

protected:
    QSize boundsSizeHint() const override
    {
        const QSize text = LineText::boundsSizeHint();
        // Leaves room for the insets used in painting: 10 on either side and 5 above and below. A
        // text 100 wide asks for 120; one 400 wide asks for 320 and is cut.
        return {std::min(text.width() + 20, 320), text.height() + 10};
    }
    QSize boundsMinimumSizeHint() const override { return {60, boundsSizeHint().height()}; }
    void paintControl(QPainter &painter) override
    {
        const M8Theme::Palette &p = Theme::current().m8Palette();
        // Moving the edges in by half a pixel centres the 1-wide pen on whole pixels, so the
        // border stays sharp and inside the bounds.
        const QRectF box = bounds().adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(p.border0, 1));
        painter.setBrush(p.bg2);
        painter.drawRoundedRect(box, 4, 4);
        painter.setPen(p.ink1);
        const QFont font = style().font();
        const QRectF line = bounds().adjusted(10, 5, -10, -5);
        painter.setFont(font);
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(text(), Qt::ElideMiddle, line.width()));
    }
};

} // namespace

M8Toggle *toggle(AppSettings &settings, const QString &key, std::function<bool()> read,
                 std::function<void(bool)> write)
{
    auto *control = new M8Toggle;
    control->setOn(read());
    QObject::connect(control, &M8Toggle::toggled, control, std::move(write));
    // The control is also the context object, so deleting it ends the connection and the captured
    // pointer is not used afterwards.
    QObject::connect(&settings, &AppSettings::settingChanged, control,
                     [control, key, read](const QString &changed) {
                         if (changed == key)
                             control->setOn(read(), true);
                     });
    return control;
}

M8Segmented *segmented(AppSettings &settings, const QString &key,
                       const QList<M8SegmentedOption> &options, std::function<QVariant()> read,
                       std::function<void(const QVariant &)> write)
{
    auto *control = new M8Segmented;
    control->setOptions(options);
    control->setSelection(read());
    QObject::connect(control, &M8Segmented::activated, control, std::move(write));
    // read is copied into the handler, so whatever it refers to must live as long as the control.
    QObject::connect(&settings, &AppSettings::settingChanged, control,
                     [control, key, read](const QString &changed) {
                         if (changed == key)
                             control->setSelection(read());
                     });
    return control;
}

void setDescription(M8SettingsRow *row, const QString &text)
{
    if (WrappedText *description = row->descriptionText()) {
        description->setText(text);
        description->setVisible(!text.isEmpty());
    }
}

LineText *pathWell(const QString &path, QWidget *parent)
{
    LineText::Style style;
    style.font = [] { return Theme::current().m8Typography().monoFont(11, QFont::Normal); };
    style.colour = [] { return Theme::current().m8Palette().ink1; };
    style.elide = Qt::ElideMiddle;
    auto *well = new PathWell(path, style, parent);
    well->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    well->setMaximumWidth(320);
    return well;
}

M8SettingsRow *findRow(const QWidget *root, const QString &label)
{
    // Searches the whole subtree, and with equal labels the first row found wins.
    const QList<M8SettingsRow *> rows = root->findChildren<M8SettingsRow *>();
    for (M8SettingsRow *row : rows) {
        if (row->labelText()->text() == label)
            return row;
    }
    return nullptr;
}

QString versionText()
{
    const QString build = QStringLiteral(QUILLO_GIT_COMMIT);
    return appVersionString() + QStringLiteral(" (") +
           (build.isEmpty() ? QStringLiteral("?") : build) + u')';
}

} // namespace quillo::settingsRows

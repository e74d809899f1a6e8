/*
 * Turns the user's settings and the desktop's colour scheme into one environment and applies it to
 * the application. A changed setting or a new portal answer leads to installFromSettings(), which
 * goes through install() to apply(). There the Qt palettes are set first, then the environment is
 * stored, changed() is emitted and the windows are repainted. follow() and
 * followDesktopColorScheme() may come in either order, as each uses what the other has stored.
 */
#include "design/Theme.h"

#include "core/AppSettings.h"
#include "design/DesktopPortal.h"

#include <QApplication>
#include <QDBusConnection>
#include <QPalette>
#include <QToolTip>
#include <QWidget>

namespace quillo {

Theme::Theme(QObject *parent) : QObject(parent)
{}

Theme &Theme::current()
{
    // Owned by the application object, so it goes with it.
    static QPointer<Theme> theme;
    // The QPointer becomes null when the application object deletes the theme, so a call under a
    // later application object makes a new one instead of using a dangling pointer.
    if (!theme)
        theme = new Theme(QCoreApplication::instance());
    return *theme;
}

void Theme::install(std::optional<M8Theme::ColorScheme> colorScheme, M8Theme::Accent accent,
                    M8Theme::TypeMode typeMode, M8Theme::TypeScale typeScale)
{
    apply(M8Theme::install(colorScheme, accent, typeMode, typeScale));
}

void Theme::follow(AppSettings *settings)
{
    // Without this, a settings object followed earlier would keep triggering installs. With
    // nullptr the theme last installed stays in place.
    disconnect(m_settingsConnection);
    m_settings = settings;
    if (!settings)
        return;
    m_settingsConnection =
        connect(settings, &AppSettings::settingChanged, this, [this](const QString &key) {
            if (key == AppSettings::kAppearanceKey || key == AppSettings::kM8AccentKey ||
                key == AppSettings::kM8TypeModeKey || key == AppSettings::kM8TypeScaleKey)
                installFromSettings();
        });
    installFromSettings();
}

void Theme::installFromSettings()
{
    // Also reached when a desktop answer arrives before follow(): the answer is then just kept for
    // later.
    if (!m_settings)
        return;
    // An explicit "light" or "dark" wins over the desktop. With "system" and a desktop preference
    // of 2 the result is light; if neither gives a scheme, install() receives none.
    auto scheme = M8Theme::colorSchemeForAppearance(m_settings->appearance());
    if (!scheme)
        scheme = m_desktopScheme;
    install(scheme, m_settings->m8Accent(), m_settings->m8TypeMode(), m_settings->m8TypeScale());
}

namespace {

std::optional<M8Theme::ColorScheme> colorSchemeFromPortal(const QVariant &value)
{
    bool ok = false;
    const uint preference = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    if (preference == 1)
        return M8Theme::ColorScheme::dark;
    if (preference == 2)
        return M8Theme::ColorScheme::light;
    // Other numbers, such as 0, count as no preference, just like a value that can't be converted.
    return std::nullopt;
}

const QString kAppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");

} // namespace

void Theme::followDesktopColorScheme(const QDBusConnection &bus)
{
    const quint64 read = ++m_desktopRead;
    // Deleting a null pointer does nothing on the first call, and the QPointer clears itself
    // afterwards, so the early return below leaves no stale pointer behind.
    delete m_desktopFollower;
    setDesktopColorScheme(std::nullopt);
    if (!bus.isConnected())
        return;
    m_desktopFollower = new QObject(this);
    const QPointer<Theme> self(this);
    followPortalSetting(
        bus, kAppearanceNamespace, kColorSchemeKey, m_desktopFollower,
        [this](const QVariant &value) { setDesktopColorScheme(colorSchemeFromPortal(value)); });
    readPortalSetting(bus, kAppearanceNamespace, kColorSchemeKey,
                      [self, read](const QVariant &value) {
                          // The answer may arrive after the theme is gone, so self is tested
                          // before its counter is read. If a second call has raised the counter
                          // from 1 to 2, the answer to read 1 is dropped.
                          if (self && self->m_desktopRead == read)
                              self->setDesktopColorScheme(colorSchemeFromPortal(value));
                      });
}

void Theme::setDesktopColorScheme(std::optional<M8Theme::ColorScheme> scheme)
{
    if (scheme == m_desktopScheme)
        return;
    // Stored before installing, because installFromSettings() reads this member.
    m_desktopScheme = scheme;
    installFromSettings();
}

QPalette Theme::widgetPalette(const M8Theme::Environment &environment)
{
    const M8Theme::Palette &p = environment.m8Palette;
    QPalette palette;
    const auto both = [&palette](QPalette::ColorRole role, const QColor &colour) {
        // All covers the disabled group too, so the disabled exceptions below must come after
        // these calls or they would be overwritten.
        palette.setColor(QPalette::All, role, colour);
    };
    both(QPalette::Window, p.bg1);
    both(QPalette::WindowText, p.ink0);
    both(QPalette::Base, p.bg0);
    both(QPalette::AlternateBase, p.bg1);
    both(QPalette::Text, p.ink0);
    both(QPalette::PlaceholderText, p.ink2);
    both(QPalette::Button, p.bg2);
    both(QPalette::ButtonText, p.ink0);
    both(QPalette::BrightText, p.ink0);
    both(QPalette::ToolTipBase, p.bg2);
    both(QPalette::ToolTipText, p.ink0);
    both(QPalette::Light, p.bg3);
    both(QPalette::Midlight, p.bg2);
    both(QPalette::Mid, p.border1);
    both(QPalette::Dark, p.border0);
    both(QPalette::Shadow, p.bgVoid);
    both(QPalette::Link, environment.m8AccentText);
    both(QPalette::LinkVisited, environment.m8AccentText);
    both(QPalette::Highlight, environment.m8Accent);
    both(QPalette::HighlightedText, Qt::black);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, p.ink2);
    // Styles etch disabled text with the light colour; on the ground it leaves no trace.
    palette.setColor(QPalette::Disabled, QPalette::Light, p.bg1);
    return palette;
}

void Theme::apply(const M8Theme::Environment &environment)
{
    // The first install may keep the default environment; the palette is set all the same.
    const bool isApplication = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (isApplication) {
        const QPalette palette = widgetPalette(environment);
        // Setting an application palette notifies the widgets, so an equal one is not set again.
        if (QApplication::palette() != palette)
            QApplication::setPalette(palette);
        // Tooltips keep a palette of their own (the desktop's yellow).
        if (QToolTip::palette() != palette)
            QToolTip::setPalette(palette);
    }
    if (environment == m_environment)
        return;
    // Stored before the signal, because slots read the theme back through Theme::current(), as the
    // scroll bars do when they rebuild their style sheets.
    m_environment = environment;

    Q_EMIT changed();

    if (isApplication) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        // update() only schedules a paint for the event loop, so repeated requests can merge into
        // one.
        for (QWidget *window : windows)
            window->update();
    }
}

} // namespace quillo

#pragma once

#include "design/M8Theme.h"

#include <QMetaObject>
#include <QObject>
#include <QPalette>
#include <QPointer>

#include <optional>

class QDBusConnection;

namespace quillo {

class AppSettings;

// The theme every window and control paints from: one object for the whole application, built
// from the user's settings ("appearance", "m8AccentRaw", "m8TypeModeRaw", "m8TypeScaleRaw").
// Until it follows the settings it holds the defaults (dark, amber, mono / md). A change emits
// changed() once and repaints every open window. GUI thread.
class Theme : public QObject
{
    Q_OBJECT

public:
    // The application's theme, made on first use.
    static Theme &current();

    const M8Theme::Environment &environment() const { return m_environment; }
    M8Theme::ColorScheme m8ColorScheme() const { return m_environment.m8ColorScheme; }
    const M8Theme::Palette &m8Palette() const { return m_environment.m8Palette; }
    const M8Theme::Typography &m8Typography() const { return m_environment.m8Typography; }
    // The accent's own colour: fills of on and selected states.
    const QColor &m8Accent() const { return m_environment.m8Accent; }
    // The accent for text and symbols (darkened in the light scheme).
    const QColor &m8AccentText() const { return m_environment.m8AccentText; }
    // The accent glow colour (the accent at 0.4 in dark, 0.2 in light).
    const QColor &m8AccentGlow() const { return m_environment.m8AccentGlow; }
    // The drawn device's style for the scheme.
    const M8Theme::Monitor &monitor() const { return M8Theme::Monitor::forScheme(m8ColorScheme()); }

    // Installs the theme for these choices (no scheme: dark).
    void install(std::optional<M8Theme::ColorScheme> colorScheme, M8Theme::Accent accent,
                 M8Theme::TypeMode typeMode, M8Theme::TypeScale typeScale);
    // Installs the theme from `settings` now and again whenever one of its four keys changes;
    // nullptr stops following. `settings` must outlive the following.
    void follow(AppSettings *settings);

    // Asks the desktop portal on `bus` for its colour scheme ("color-scheme": 1 dark, 2 light)
    // without waiting, and follows its changes; the "system" appearance takes it. Until the answer
    // arrives, and without a bus, a portal or a preference, "system" is dark. A read begun earlier
    // loses its answer. GUI thread with a running event loop.
    void followDesktopColorScheme(const QDBusConnection &bus);
    // The desktop's preference; nothing when it has none or has not answered.
    std::optional<M8Theme::ColorScheme> desktopColorScheme() const { return m_desktopScheme; }

    // Qt's own widgets in the theme's colours (tooltips, menus, message boxes, file dialogs,
    // selections): what the application palette is while the theme is installed.
    static QPalette widgetPalette(const M8Theme::Environment &environment);

Q_SIGNALS:
    void changed();

private:
    explicit Theme(QObject *parent);
    void apply(const M8Theme::Environment &environment);
    void installFromSettings();
    void setDesktopColorScheme(std::optional<M8Theme::ColorScheme> scheme);

    M8Theme::Environment m_environment;
    QPointer<AppSettings> m_settings;
    QMetaObject::Connection m_settingsConnection;
    std::optional<M8Theme::ColorScheme> m_desktopScheme;
    quint64 m_desktopRead = 0;
    QPointer<QObject> m_desktopFollower;
};

// The current theme's M8 palette and type. GUI thread.
inline const M8Theme::Palette &m8Palette()
{
    return Theme::current().m8Palette();
}

inline const M8Theme::Typography &m8Typography()
{
    return Theme::current().m8Typography();
}

} // namespace quillo

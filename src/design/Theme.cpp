#include "design/Theme.h"

#include "core/AppSettings.h"
#include "design/DesktopPortal.h"

#include <QApplication>
#include <QDBusConnection>
#include <QPalette>
#include <QWidget>

namespace quillo {

Theme::Theme(QObject *parent) : QObject(parent)
{}

Theme &Theme::current()
{
    // Owned by the application object, so it goes with it.
    static QPointer<Theme> theme;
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
    if (!m_settings)
        return;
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
    return std::nullopt;
}

const QString kAppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");

} // namespace

void Theme::followDesktopColorScheme(const QDBusConnection &bus)
{
    const quint64 read = ++m_desktopRead;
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
                          if (self && self->m_desktopRead == read)
                              self->setDesktopColorScheme(colorSchemeFromPortal(value));
                      });
}

void Theme::setDesktopColorScheme(std::optional<M8Theme::ColorScheme> scheme)
{
    if (scheme == m_desktopScheme)
        return;
    m_desktopScheme = scheme;
    installFromSettings();
}

void Theme::apply(const M8Theme::Environment &environment)
{
    if (environment == m_environment)
        return;
    m_environment = environment;

    // Qt's own widgets (selections, text carets' highlights) take the accent as well.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Highlight, m_environment.m8Accent);
        palette.setColor(QPalette::HighlightedText, Qt::black);
        QApplication::setPalette(palette);
    }

    Q_EMIT changed();

    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows)
            window->update();
    }
}

} // namespace quillo

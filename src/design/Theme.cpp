#include "design/Theme.h"

#include "core/AppSettings.h"

#include <QApplication>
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
    install(M8Theme::colorSchemeForAppearance(m_settings->appearance()), m_settings->m8Accent(),
            m_settings->m8TypeMode(), m_settings->m8TypeScale());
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

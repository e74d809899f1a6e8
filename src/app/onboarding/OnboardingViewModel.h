#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace quillo {

class AppSettings;

// The first-launch setup's state (GUI thread).
class OnboardingViewModel : public QObject
{
    Q_OBJECT

public:
    enum class NotificationState { unknown, notAsked, allowed, denied };

    explicit OnboardingViewModel(AppSettings &settings, QObject *parent = nullptr);

    // Whether the main window opens on onboarding: never completed, no backup folder chosen and
    // no backups in the folder the settings then name (or `defaultFolder`). Any other answer
    // than an earlier completion marks onboarding completed.
    static bool shouldStart(AppSettings &settings,
                            const std::optional<QString> &defaultFolder = std::nullopt);

private:
    AppSettings &m_settings;
};

} // namespace quillo

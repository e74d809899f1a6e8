#pragma once

#include <QWidget>

namespace quillo {

struct AppServices;

// The first-launch walk-through in the main window. Emits finished() when the user completes or
// skips it (onboarding is then marked completed).
class OnboardingView : public QWidget
{
    Q_OBJECT

public:
    explicit OnboardingView(AppServices &services, QWidget *parent = nullptr);

Q_SIGNALS:
    void finished();
};

} // namespace quillo

#include "app/onboarding/OnboardingViewModel.h"

namespace quillo {

OnboardingViewModel::OnboardingViewModel(AppSettings &settings, QObject *parent)
    : QObject(parent), m_settings(settings)
{}

bool OnboardingViewModel::shouldStart(AppSettings &, const std::optional<QString> &)
{
    return false;
}

} // namespace quillo

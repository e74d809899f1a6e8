#include "app/onboarding/OnboardingView.h"

namespace quillo {

OnboardingView::OnboardingView(AppServices &, QWidget *parent) : QWidget(parent)
{}

} // namespace quillo

#include "browse/BrowseSessionViewModel.h"

namespace quillo {

BrowseSessionViewModel::BrowseSessionViewModel(AppSettings &settings, QObject *parent)
    : QObject(parent), m_settings(settings)
{}

void BrowseSessionViewModel::reloadSets()
{}

} // namespace quillo

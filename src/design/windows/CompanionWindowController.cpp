#include "design/windows/CompanionWindowController.h"

namespace quillo {

CompanionWindowController::CompanionWindowController(QObject *parent) : QObject(parent)
{}

CompanionWindowController::~CompanionWindowController() = default;

} // namespace quillo

#pragma once

#include <QString>

#include <optional>

namespace quillo {

// The version the application shows (title bar, About): the one it was built as.
QString appVersionString();
// `built` when there is one and it is not empty, else "2.0.0".
QString appVersionString(const std::optional<QString> &built);

} // namespace quillo

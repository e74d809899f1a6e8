#pragma once

#include "backup/CompactProgressSubject.h"

#include <QList>
#include <QRect>

#include <optional>

namespace quillo {

// Whether the main window is shrunk to the progress strip: the subject the strip shows and the
// window frame from just before. Both absent while the window has its normal form. A plain value.
struct CompactProgressState {
    std::optional<CompactProgressSubject> shown;
    std::optional<QRect> savedFrame;

    // Shows the first of `subjects` and keeps `frame`; true when it did. Nothing changes, and
    // false comes back, when a subject is already shown or the list is empty.
    bool enter(const QList<CompactProgressSubject> &subjects, const QRect &frame);

    friend bool operator==(const CompactProgressState &, const CompactProgressState &) = default;
};

} // namespace quillo

#pragma once

#include <QString>
#include <QVariant>

namespace quillo {

// One choice of a segmented control or of the flow tabs. The label is the option's identity:
// labels within one control must differ.
struct M8SegmentedOption {
    // What choosing the option selects; compared with QVariant equality.
    QVariant value;
    QString label;
    // A symbol shown instead of the label (segmented control only); empty for none.
    QString systemImage;
    // Drawn dimmed; ignores clicks and hover.
    bool isDisabled = false;
};

} // namespace quillo

#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace quillo {

// One choice of a dropdown: the value choosing it selects and the label shown for it. The label
// is the option's identity, so the labels of one dropdown should differ. A label with a mark a
// reader would spell out is read by its words instead (`spoken`); empty: the label.
struct M8MenuOption {
    QVariant value;
    QString label;
    QString spoken = {};

    QString id() const { return label; }
    QString spokenLabel() const { return spoken.isEmpty() ? label : spoken; }

    bool operator==(const M8MenuOption &) const = default;
};

using M8MenuOptions = QList<M8MenuOption>;

} // namespace quillo

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace quillo {

// Finds tracker modules in the ProTracker MOD layout (4, 6 or 8 channels) inside raw data, such
// as a demo or game disk that keeps its music in its own code. Stateless; any thread.
namespace ModuleRipper {

struct Ripped {
    QString name;        // the module's title plus ".mod", or "RIPPED <n>.mod"
    QByteArray contents; // the module's bytes
    bool operator==(const Ripped &) const = default;
};

// The modules found in `data`, in the order of their places. One forward pass; never fails.
std::vector<Ripped> rip(QByteArrayView data);

} // namespace ModuleRipper

} // namespace quillo

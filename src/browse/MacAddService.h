#pragma once

#include <QString>

namespace quillo {

// Card paths for files added from outside the backups. Pure; any thread.
namespace MacAddService {

// The card path of a file at `relativePath` under the card folder `base`: every piece made
// card-safe, the file's extension replaced by ".wav" ("sample" when there is no file name),
// in the normal card-path form. "/Samples/Drums" + "Kits/808/Kick 1.aiff" gives
// "/Samples/Drums/Kits/808/Kick 1.wav".
QString targetPath(const QString &base, const QString &relativePath);

// An opened archive or module and the folder its files were extracted into.
struct Unpacked {
    QString source;
    QString folder;
    friend bool operator==(const Unpacked &, const Unpacked &) = default;
};

} // namespace MacAddService

} // namespace quillo

#pragma once

#include <QHashFunctions>
#include <QString>

namespace quillo {

// One mounted card volume, as the volume scanner found it. A plain value.
struct SDCard {
    enum class Kind {
        m8,    // "System/STARTUP.m8s" (or Songs + Instruments) at the root
        other, // another removable card or drive, only when "recognizeOtherCards" is on
    };

    QString mountPath;    // the volume's mount point, absolute
    QString volumeName;   // the volume's name as the scanner read it
    QString diskUtilUUID; // the file system UUID as the disk probe reports it: the card's identity
    Kind kind = Kind::m8;

    const QString &id() const { return diskUtilUUID; }

    // The backup set folder name: volume name, "_", the last 8 UUID characters.
    QString setFolderName() const;

    friend bool operator==(const SDCard &, const SDCard &) = default;
};

size_t qHash(const SDCard &card, size_t seed = 0);

} // namespace quillo

#pragma once

#include "core/UserFacingError.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quillo {

// The facts of a C64 PSID / RSID tune's header, read from the whole file. Big-endian fields, of
// which only these are read:
//   0    4   "PSID" or "RSID"
//   4    2   version, 1 to 4
//   6    2   data offset: 118 for version 1, 124 otherwise
//   8    2   load address; 0 means the first two data bytes hold it, little-endian
//   14   2   songs, 1 to 256
//   16   2   start song (out of range: 1)
//   22   32  name, 54 32 author, 86 32 released: up to the first zero byte, code page 1252
//   119  1   flags (versions 2-4): bits 4-5 are 1 for the 6581, 2 for the 8580, else no model
//   122  1   second SID's address (versions 3-4), 123 1 third SID's (version 4): a chip counts
//            when the byte is even and 0x42...0xFE (the third only when the second counts)
// The loaded data must hold at least one byte and end at or below 0x10000. Plain value.
struct SIDTune {
    enum class Model { mos6581, mos8580 };

    // A file that is not a readable PSID / RSID tune: "NOT A SID TUNE QUILLO CAN READ".
    class Invalid : public UserFacingError
    {
    public:
        Invalid();
    };

    // The largest tune file: 124 header bytes, a 2-byte load address and 64 KiB of data.
    static constexpr qsizetype kMaximumFileSize = 65662;

    // The header facts of a whole file. Throws Invalid. Pure, any thread.
    static SIDTune fromFile(QByteArrayView file);

    bool isRSID = false;
    int version = 0;
    QString name;
    QString author;
    QString released;
    int songs = 1;              // 1 to 256
    int startSong = 1;          // 1 to songs
    std::optional<Model> model; // absent when the header names none or both
    int chips = 1;              // 1 to 3

    bool operator==(const SIDTune &) const = default;
};

// "mos6581" and "mos8580"; no other text converts back.
QString rawValue(SIDTune::Model model);
std::optional<SIDTune::Model> sidModelFromRawValue(const QString &text);

} // namespace quillo

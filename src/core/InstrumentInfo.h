#pragma once

#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>

namespace quillo {

// One used instrument slot of an M8 song, as the song reader found it. A plain value;
// `id` is made fresh on every read, so it identifies the record within one result only.
struct InstrumentInfo {
    enum class InstrumentType {
        macrosyn, // "MACROSYN", type byte 0
        fm,       // "FM", 1
        sampler,  // "SAMPLER", 2
        midi,     // "MIDI", 3
        wavsynth, // "WAVSYNTH", 4
        unknown,  // "UNKNOWN", 5 to 254 (255 marks an empty slot)
    };

    QUuid id;
    int index = 0; // slot number, 0 to 127
    InstrumentType type = InstrumentType::unknown;
    QString name;
    std::optional<QString> samplePath; // sampler instruments only

    // The raw text of a type, e.g. "SAMPLER".
    static QString rawValue(InstrumentType type);
    // The type whose raw text is exactly `raw`; absent for any other text.
    static std::optional<InstrumentType> typeFromRawValue(const QString &raw);
    // The type of a record's type byte; absent for 0xFF, the empty slot.
    static std::optional<InstrumentType> typeFromByte(std::uint8_t byte)
    {
        // A table, not a switch: the song reader asks for all 128 slots.
        if (byte == 0xFF)
            return std::nullopt;
        return kTypeOfByte[byte];
    }

private:
    static constexpr std::array<InstrumentType, 256> kTypeOfByte = [] {
        std::array<InstrumentType, 256> types{};
        types.fill(InstrumentType::unknown);
        types[0] = InstrumentType::macrosyn;
        types[1] = InstrumentType::fm;
        types[2] = InstrumentType::sampler;
        types[3] = InstrumentType::midi;
        types[4] = InstrumentType::wavsynth;
        return types;
    }();
};

} // namespace quillo

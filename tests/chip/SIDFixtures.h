#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>
#include <vector>

// PSID / RSID tunes written byte by byte for the tests of quillo-sid: each song holds three
// 50 % pulse tones, one per voice, at the pitches of its row of `pitches`. After one second
// (50 PAL frames) voice 1 goes an octave up. A tune that rewrites its control registers writes
// each voice's every frame, as most players do.
namespace quillo::test::sids {

// A frequency register's high byte, as Hz on a PAL C64 (the low byte is 0).
inline double pitchHz(int high)
{
    return high * 256.0 * 985248.0 / 16777216.0;
}

struct ToneTune {
    std::vector<std::array<int, 3>> pitches = {{0x10, 0x18, 0x28}}; // per song, per voice
    int startSong = 1;
    int modelBits = 1; // header flags bits 4-5: 1 the 6581, 2 the 8580
    bool rsidNeedingBasic = false;
    bool rewritesControl = false;
};

inline void sidPut16(QByteArray &out, int at, int value)
{
    out[at] = char((value >> 8) & 0xFF);
    out[at + 1] = char(value & 0xFF);
}

inline QByteArray toneTuneBytes(const ToneTune &tune)
{
    constexpr int kLoad = 0x1000;
    constexpr int kPlay = 0x1080;
    constexpr int kTables = 0x10A0;
    constexpr int kCounter = 0x10F0;
    const int songs = int(tune.pitches.size());

    std::vector<std::uint8_t> code;
    const auto emit = [&](std::initializer_list<int> bytes) {
        for (const int b : bytes)
            code.push_back(std::uint8_t(b));
    };
    const auto store = [&](int address) { emit({0x8D, address & 0xFF, address >> 8}); };
    emit({0xAA});       // TAX: the song, from 0
    emit({0xA9, 0x00}); // LDA #0
    store(kCounter);    // frames played
    emit({0xA9, 0x0F}); // full volume, no filter
    store(0xD418);
    for (int voice = 0; voice < 3; ++voice) {
        const int base = 0xD400 + 7 * voice;
        emit({0xA9, 0x00});
        store(base + 0); // frequency low
        store(base + 2); // pulse width low
        store(base + 5); // attack 0, decay 0
        emit({0xA9, 0x08});
        store(base + 3); // pulse width 50 %
        emit({0xA9, 0xF0});
        store(base + 6); // sustain full
        const int table = kTables + voice * 0x10;
        emit({0xBD, table & 0xFF, table >> 8}); // LDA table,X
        store(base + 1);                        // frequency high
        if (voice == 0)
            emit({0x85, 0xFB}); // STA $FB: kept for the octave jump
        emit({0xA9, 0x41});
        store(base + 4); // pulse, gate on
    }
    emit({0x60});
    code.resize(kPlay - kLoad, 0);
    // Play: on the 50th call voice 1 goes an octave up.
    emit({0xEE, kCounter & 0xFF, kCounter >> 8});
    emit({0xAD, kCounter & 0xFF, kCounter >> 8});
    emit({0xC9, 50, 0xD0, 0x06, 0xA5, 0xFB, 0x0A});
    store(0xD401);
    if (tune.rewritesControl) {
        emit({0xA9, 0x41});
        for (int voice = 0; voice < 3; ++voice)
            store(0xD404 + 7 * voice);
    }
    emit({0x60});
    code.resize(kTables - kLoad, 0);
    for (int voice = 0; voice < 3; ++voice) {
        for (int song = 0; song < 16; ++song)
            code.push_back(std::uint8_t(
                song < songs ? tune.pitches[std::size_t(song)][std::size_t(voice)] : 0));
    }
    code.resize(kCounter - kLoad + 1, 0);

    QByteArray header(124, '\0');
    header.replace(0, 4, tune.rsidNeedingBasic ? "RSID" : "PSID");
    sidPut16(header, 4, 2);
    sidPut16(header, 6, 124);
    // An RSID names its load address in the data and runs from BASIC.
    sidPut16(header, 8, tune.rsidNeedingBasic ? 0 : kLoad);
    sidPut16(header, 10, tune.rsidNeedingBasic ? 0 : kLoad);
    sidPut16(header, 12, tune.rsidNeedingBasic ? 0 : kPlay);
    sidPut16(header, 14, songs);
    sidPut16(header, 16, tune.startSong);
    header.replace(22, 4, "Tone");
    // Flags: PAL, the chip model; an RSID's bit 1 asks for C64 BASIC.
    header[119] = char(0x04 | (tune.modelBits << 4) | (tune.rsidNeedingBasic ? 0x02 : 0));
    QByteArray data;
    if (tune.rsidNeedingBasic)
        data.append("\x01\x08", 2); // $0801
    data.append(reinterpret_cast<const char *>(code.data()), qsizetype(code.size()));
    return header + data;
}

} // namespace quillo::test::sids

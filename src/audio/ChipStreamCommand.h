#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <variant>
#include <vector>

namespace quillo {

// A command line for a chip helper program, written to its standard input. Each command is one
// ASCII line: the keyword, then each field after one space, then a line feed.
//   more <n>                    n clamped into 1...16384
//   mute <v,v,...|->            voices sorted ascending; "-" for none (unmutes all)
//   range <start> <end> <0|1>   seconds; loop flag last
//   seek <epoch> <seconds>
//   song <epoch> <number>       number unchanged
//   model <epoch> <tune|6581|8580>
//   mark <n>                    the helper tells when the commands before it are heard
//   quit
// Seconds are written "%.6f" with a "." whatever the locale; negative, NaN or infinite values as
// 0.000000. Plain value, any thread.
struct ChipStreamCommand {
    enum class Model { asTune, mos6581, mos8580 };

    struct More {
        long long frames = 0;
        bool operator==(const More &) const = default;
    };
    struct Mute {
        std::vector<int> voices;
        bool operator==(const Mute &) const = default;
    };
    struct Range {
        double start = 0;
        double end = 0;
        bool loop = false;
        bool operator==(const Range &) const = default;
    };
    struct Seek {
        quint32 epoch = 0;
        double seconds = 0;
        bool operator==(const Seek &) const = default;
    };
    struct Song {
        quint32 epoch = 0;
        int number = 0;
        bool operator==(const Song &) const = default;
    };
    struct SetModel {
        quint32 epoch = 0;
        Model model = Model::asTune;
        bool operator==(const SetModel &) const = default;
    };
    struct Mark {
        quint32 number = 0;
        bool operator==(const Mark &) const = default;
    };
    struct Quit {
        bool operator==(const Quit &) const = default;
    };

    std::variant<More, Mute, Range, Seek, Song, SetModel, Mark, Quit> value;

    static ChipStreamCommand more(long long frames) { return {More{frames}}; }
    static ChipStreamCommand mute(std::vector<int> voices) { return {Mute{std::move(voices)}}; }
    static ChipStreamCommand range(double start, double end, bool loop)
    {
        return {Range{start, end, loop}};
    }
    static ChipStreamCommand seek(quint32 epoch, double seconds) { return {Seek{epoch, seconds}}; }
    static ChipStreamCommand song(quint32 epoch, int number) { return {Song{epoch, number}}; }
    static ChipStreamCommand model(quint32 epoch, Model model) { return {SetModel{epoch, model}}; }
    static ChipStreamCommand mark(quint32 number) { return {Mark{number}}; }
    static ChipStreamCommand quit() { return {Quit{}}; }

    // The command's line, with its terminating line feed.
    QByteArray line() const;

    bool operator==(const ChipStreamCommand &) const = default;
};

// "tune", "6581" or "8580".
QString rawValue(ChipStreamCommand::Model model);
// Exactly the three raw values; nothing for any other text.
std::optional<ChipStreamCommand::Model> chipModelFromRawValue(QStringView raw);

} // namespace quillo

/*
 * Turns a command value into the text line the helper reads, and chip model values into their
 * words and back. line() picks one handler by the type the variant holds, and the line feed is
 * added once, after the visit. Numbers are brought into a writable form here, so callers may pass
 * out-of-range frame counts or times.
 */
#include "audio/ChipStreamCommand.h"

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

constexpr long long kMaxRequestFrames = 16384;

// NaN needs the isfinite test, as it compares false with `< 0`. 1.5 becomes "1.500000".
QByteArray seconds(double value)
{
    if (!std::isfinite(value) || value < 0)
        value = 0;
    return QByteArray::number(value, 'f', 6);
}

// Joins the lambdas' call operators into one overload set for std::visit. A command type added to
// the variant without a handler here fails to compile.
template <class... Handlers> struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

} // namespace

QByteArray ChipStreamCommand::line() const
{
    QByteArray text = std::visit(
        Overloaded{
            [](const More &c) {
                // A request for 0 frames goes out as "more 1", one for 20000 as "more 16384".
                return "more " + QByteArray::number(std::clamp(c.frames, 1LL, kMaxRequestFrames));
            },
            [](const Mute &c) {
                if (c.voices.empty())
                    return QByteArray("mute -");
                // Sorted in a copy, as the command is const here. {3, 1} gives "mute 1,3";
                // duplicates are kept.
                std::vector<int> sorted = c.voices;
                std::sort(sorted.begin(), sorted.end());
                QByteArray list;
                for (int voice : sorted) {
                    if (!list.isEmpty())
                        list += ',';
                    list += QByteArray::number(voice);
                }
                return "mute " + list;
            },
            [](const Range &c) {
                return "range " + seconds(c.start) + ' ' + seconds(c.end) + (c.loop ? " 1" : " 0");
            },
            [](const Seek &c) {
                return "seek " + QByteArray::number(c.epoch) + ' ' + seconds(c.seconds);
            },
            [](const Song &c) {
                return "song " + QByteArray::number(c.epoch) + ' ' + QByteArray::number(c.number);
            },
            [](const SetModel &c) {
                return "model " + QByteArray::number(c.epoch) + ' ' + rawValue(c.model).toLatin1();
            },
            [](const Mark &c) { return QByteArray("mark ") + QByteArray::number(c.number); },
            [](const Quit &) { return QByteArray("quit"); },
        },
        value);
    text += '\n';
    return text;
}

QString rawValue(ChipStreamCommand::Model model)
{
    switch (model) {
    case ChipStreamCommand::Model::asTune:
        return QStringLiteral("tune");
    case ChipStreamCommand::Model::mos6581:
        return QStringLiteral("6581");
    case ChipStreamCommand::Model::mos8580:
        return QStringLiteral("8580");
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return QStringLiteral("tune");
}

// Compares against rawValue(), so both directions share one spelling; "Tune" with a capital finds
// nothing. A new model must also join this list to be recognised.
std::optional<ChipStreamCommand::Model> chipModelFromRawValue(QStringView raw)
{
    for (auto model : {ChipStreamCommand::Model::asTune, ChipStreamCommand::Model::mos6581,
                       ChipStreamCommand::Model::mos8580}) {
        if (raw == rawValue(model))
            return model;
    }
    return std::nullopt;
}

} // namespace quillo

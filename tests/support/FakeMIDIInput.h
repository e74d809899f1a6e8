#pragma once

#include "midi/MIDIHub.h"

#include <QStringList>

#include <memory>

namespace quillo::test {

// The MIDI input at the platform boundary: sources the test sets, messages it sends, stamped
// with the controller's clock `now`, which moves only when the test moves it.
struct FakeMIDIInputs {
    QStringList names;
    int opened = 0;
    int open = 0;
    Clock::TimePoint now{};

    // What the hub handed the open input, for the test to play.
    struct Played {
        FakeMIDIInputs &inputs;
        MIDIInputBackend::Callbacks given;

        void deliver(const MIDIMessage &message, quint32 source) const
        {
            given.deliver(message, source, inputs.now);
        }
        void sourcesChanged() const { given.sourcesChanged(); }
    };
    Played callbacks{*this, {}};

    FakeMIDIInputs() = default;
    FakeMIDIInputs(const FakeMIDIInputs &) = delete;
    FakeMIDIInputs &operator=(const FakeMIDIInputs &) = delete;

    MIDIInputFactory factory()
    {
        return [this](MIDIInputBackend::Callbacks given) -> std::unique_ptr<MIDIInputBackend> {
            ++opened;
            callbacks.given = std::move(given);
            return std::make_unique<Input>(*this);
        };
    }

    struct Input : MIDIInputBackend {
        explicit Input(FakeMIDIInputs &owner) : inputs(owner) { ++inputs.open; }
        ~Input() override { --inputs.open; }
        QStringList sourceNames() const override { return inputs.names; }
        std::optional<QString> sourceName(quint32 source) const override
        {
            if (source == 0 || int(source) > inputs.names.size())
                return std::nullopt;
            return inputs.names.at(int(source) - 1);
        }
        FakeMIDIInputs &inputs;
    };
};

} // namespace quillo::test

#pragma once

#include "midi/MIDIHub.h"

#include <QStringList>

#include <memory>

namespace quillo::test {

// The MIDI input at the platform boundary: sources the test sets, messages it sends.
struct FakeMIDIInputs {
    QStringList names;
    int opened = 0;
    int open = 0;
    MIDIInputBackend::Callbacks callbacks;

    MIDIInputFactory factory()
    {
        return [this](MIDIInputBackend::Callbacks given) -> std::unique_ptr<MIDIInputBackend> {
            ++opened;
            callbacks = std::move(given);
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

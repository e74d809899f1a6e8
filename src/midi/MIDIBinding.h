#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <stdexcept>
#include <utility>

namespace quillo {

// Why a stored MIDI value could not be read.
class MIDIDecodingError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A physical control of a MIDI controller: a channel (0-based) and a controller or a note.
struct MIDISource {
    enum class Kind { cc, note };

    quint8 channel = 0;
    Kind kind = Kind::cc;
    quint8 number = 0;

    friend bool operator==(const MIDISource &, const MIDISource &) = default;

    // "CC 74 · CH 1", "NOTE 36 · CH 10".
    QString label() const;

    // {"channel": 0, "kind": {"cc": {"_0": 74}}}
    QJsonObject toJson() const;
    // Throws MIDIDecodingError for a missing or malformed field.
    static MIDISource fromJson(const QJsonObject &object);
};

size_t qHash(const MIDISource &source, size_t seed = 0);

// A learned mapping from a source to a control id, with the options of how it drives it.
struct MIDIBinding {
    enum class ToggleMode { absolute, momentary };
    enum class Takeover { pickup, jump };
    enum class Encoding { absolute, twosComplement, binaryOffset, signMagnitude };
    enum class Scale { zoom, fixed };

    MIDISource source;
    QString controlID;
    ToggleMode toggleMode = ToggleMode::absolute;
    bool invert = false;
    double rangeLow = 0;
    double rangeHigh = 1;
    Takeover takeover = Takeover::pickup;
    Encoding encoding = Encoding::absolute;
    Scale scale = Scale::zoom;

    friend bool operator==(const MIDIBinding &, const MIDIBinding &) = default;

    // The step a relative encoder's data byte stands for; nothing for `absolute`.
    static std::optional<int> delta(Encoding encoding, quint8 byte);
    // Both ends in 0…1, the high end at least 0.01 above the low one; (0, 1) for non-finite
    // values.
    static std::pair<double, double> sanitizedRange(double low, double high);

    // An absolute, zoom-scaled binding of a trim edge or a fade time: the controller moves the
    // control by how far it turned rather than to a position.
    bool turnsByZoom() const;

    // Every key is written. Reading needs "source" and "controlID" (else MIDIDecodingError);
    // any other key that is missing or unreadable takes its default, and the range is
    // sanitised.
    QJsonObject toJson() const;
    static MIDIBinding fromJson(const QJsonObject &object);
};

// The options a newly learned knob starts with.
struct MIDIKnobDefaults {
    MIDIBinding::Encoding encoding = MIDIBinding::Encoding::absolute;
    bool invert = false;
    MIDIBinding::Scale scale = MIDIBinding::Scale::zoom;
    MIDIBinding::Takeover takeover = MIDIBinding::Takeover::pickup;

    friend bool operator==(const MIDIKnobDefaults &, const MIDIKnobDefaults &) = default;

    // Every key is written; reading is forgiving like the options of a binding.
    QJsonObject toJson() const;
    static MIDIKnobDefaults fromJson(const QJsonObject &object);
};

// The router's takeover state of one knob; never stored.
struct MIDIPickup {
    // The control's value right after MIDI last set it.
    std::optional<double> lastApplied;
    // The binding's part of the control's range, in control units, at that time.
    std::optional<std::pair<double, double>> lastRange;
    // Where the controller pointed with the previous message.
    std::optional<double> previousTarget;

    friend bool operator==(const MIDIPickup &, const MIDIPickup &) = default;
};

// The raw strings of the option enumerations.
QString rawValue(MIDIBinding::ToggleMode mode);
QString rawValue(MIDIBinding::Takeover takeover);
QString rawValue(MIDIBinding::Encoding encoding);
QString rawValue(MIDIBinding::Scale scale);

} // namespace quillo

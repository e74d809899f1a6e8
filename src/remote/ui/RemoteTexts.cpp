/*
 * Turns the remote's records into the words that the glass, the status block and the readouts
 * show, and into the form read aloud for the latency. The functions keep no state and touch no
 * widget, so equal arguments give equal texts. Several of them switch over the same state or audio
 * kind, so a new kind needs its words in more than one place. The switches have no default branch;
 * a value without a case goes on to the return after the switch.
 */
#include "remote/ui/RemoteTexts.h"

#include <cmath>

namespace quillo {

namespace {

using Kind = M8RemoteState::Kind;
using Disk = M8DiskMode::Kind;
using Audio = M8AudioStatus::Kind;

// Beyond this the readout would not fit; it shows no number.
constexpr double kLatencyLimit = 99999;

std::optional<qint64> wholeLatency(std::optional<double> milliseconds)
{
    if (!milliseconds || !std::isfinite(*milliseconds) || *milliseconds < 0)
        return std::nullopt;
    const double whole = std::round(*milliseconds);
    if (whole > kLatencyLimit)
        return std::nullopt;
    return qint64(whole);
}

} // namespace

// An empty result hides title and detail on the glass; an empty detail hides the detail alone.
std::optional<RemoteStateTexts> remoteStateTexts(const M8RemoteState &state,
                                                 const std::optional<QString> &connectShortcut)
{
    switch (state.kind) {
    case Kind::diskMode: {
        const QString title = QStringLiteral("M8 IN USB DRIVE MODE");
        switch (state.diskMode.kind) {
        case Disk::mounted:
        case Disk::busy:
            return RemoteStateTexts{title, QStringLiteral("EJECT CARD TO RETURN TO REMOTE")};
        case Disk::ejecting:
            return RemoteStateTexts{title, QStringLiteral("EJECTING CARD…")};
        case Disk::mounting:
            return RemoteStateTexts{title, QStringLiteral("CARD MOUNTING — DON'T UNPLUG")};
        }
        break;
    }
    case Kind::lost: {
        const QString title = QStringLiteral("CONNECTION LOST");
        switch (state.lostReason) {
        case M8LostReason::portVanished:
            return RemoteStateTexts{title, QStringLiteral("THE M8 WENT AWAY")};
        case M8LostReason::timeout:
            return RemoteStateTexts{title, QStringLiteral("THE M8 DID NOT ANSWER")};
        case M8LostReason::readError:
            return RemoteStateTexts{title, QStringLiteral("THE M8 COULD NOT BE READ")};
        }
        break;
    }
    case Kind::noM8:
        return RemoteStateTexts{QStringLiteral("NO M8 CONNECTED"),
                                QStringLiteral("CONNECT THE M8 BY USB")};
    case Kind::ready: {
        QString detail = QStringLiteral("PRESS CONNECT");
        // A shortcut labelled X gives "PRESS CONNECT · X"; without a binding the separator is left
        // out too.
        if (connectShortcut)
            detail += QStringLiteral(" · ") + *connectShortcut;
        return RemoteStateTexts{QStringLiteral("M8 READY"), detail};
    }
    case Kind::connecting:
        return RemoteStateTexts{QStringLiteral("CONNECTING…"), std::nullopt};
    // portGone still has a word in remoteStateWord, RECONNECTING, so the wait shows in the status
    // block and not on the glass.
    case Kind::live:
    case Kind::portGone:
        return std::nullopt;
    case Kind::portBusy:
        return RemoteStateTexts{QStringLiteral("PORT IN USE BY ANOTHER APP"),
                                QStringLiteral("QUIT THE OTHER APP, THEN RETRY")};
    }
    return std::nullopt;
}

// ejectFailed leaves the switch for the shared return, so its title is also what a kind without a
// case would get. The notice's own text becomes the detail, in capitals like the other texts.
RemoteStateTexts remoteNoticeTexts(const M8RemoteNotice &notice)
{
    switch (notice.kind) {
    case M8RemoteNotice::Kind::cardRemovedWithoutEject:
        return {QStringLiteral("CARD REMOVED WITHOUT EJECT"),
                QStringLiteral("EJECT THE CARD BEFORE THE M8 LEAVES USB DRIVE MODE")};
    case M8RemoteNotice::Kind::ejectFailed:
        break;
    }
    return {QStringLiteral("EJECT FAILED"), notice.text.toUpper()};
}

// An eject can be started from mounted alone. busy and mounting keep the title EJECT CARD but
// disable the button; ejecting changes the title as well, and stays disabled so that a second
// press does nothing.
RemoteEjectButton remoteEjectButton(const M8DiskMode &mode)
{
    if (mode.kind == Disk::ejecting)
        return {QStringLiteral("EJECTING…"), false};
    return {QStringLiteral("EJECT CARD"), mode.kind == Disk::mounted};
}

// 12.6 reads "13 ms" here and "13 milliseconds" in remoteLatencySpoken. Both go through
// wholeLatency, so the shown and the spoken number agree.
QString remoteLatencyText(std::optional<double> milliseconds)
{
    const std::optional<qint64> whole = wholeLatency(milliseconds);
    return whole ? QStringLiteral("%1 ms").arg(*whole) : QStringLiteral("–");
}

QString remoteLatencySpoken(std::optional<double> milliseconds)
{
    const std::optional<qint64> whole = wholeLatency(milliseconds);
    return whole ? QStringLiteral("%1 milliseconds").arg(*whole) : QStringLiteral("none");
}

// The octave is decimal, the velocity hexadecimal with at least two digits: octave 4 and velocity
// 10 give "O4 V0A". arg writes hex digits in lower case, which toUpper raises.
QString remoteKeyjazzDetail(const M8KeyjazzStatus &keyjazz)
{
    return QStringLiteral("O%1 V%2")
        .arg(keyjazz.octave)
        .arg(int(keyjazz.velocity), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString remoteModelLine(const std::optional<M8DeviceInfo> &info)
{
    if (!info)
        return QStringLiteral("M8");
    QString model;
    switch (info->model) {
    case M8Model::headless:
        model = QStringLiteral("HEADLESS");
        break;
    case M8Model::beta:
        model = QStringLiteral("BETA");
        break;
    case M8Model::model01:
        model = QStringLiteral("MODEL:01");
        break;
    case M8Model::model02:
        model = QStringLiteral("MODEL:02");
        break;
    }
    // The first arg fills %1 and %2 in one go; the numbers then take the lowest places left, width
    // %3 and height %4, so the order of the calls matters.
    return QStringLiteral("%1 · FW %2 · %3×%4")
        .arg(model, info->firmware)
        .arg(info->width)
        .arg(info->height);
}

QString remoteStateWord(const M8RemoteState &state)
{
    switch (state.kind) {
    case Kind::diskMode:
        return QStringLiteral("USB DRIVE MODE");
    case Kind::lost:
        return QStringLiteral("LOST");
    case Kind::noM8:
        return QStringLiteral("NO M8");
    case Kind::ready:
        return QStringLiteral("READY");
    case Kind::connecting:
        return QStringLiteral("CONNECTING");
    case Kind::live:
        return QStringLiteral("LIVE");
    case Kind::portBusy:
        return QStringLiteral("PORT BUSY");
    case Kind::portGone:
        return QStringLiteral("RECONNECTING");
    }
    return {};
}

// The first match wins: an audio problem or start in progress, then keys going to the M8, then the
// hint to click a live screen. With failed audio and keysToM8 set the result is AUDIO FAILED and
// the keys go unmentioned. The caller passes the colours, so no theme is read here.
std::optional<RemoteStatusSuffix> remoteStatusSuffix(const M8AudioStatus &audio,
                                                     const M8RemoteState &state, bool keysToM8,
                                                     const RemoteStatusColours &colours)
{
    switch (audio.kind) {
    case Audio::starting:
        return RemoteStatusSuffix{QStringLiteral("AUDIO STARTING…"), colours.warn};
    case Audio::micDenied:
        return RemoteStatusSuffix{QStringLiteral("MIC ACCESS DENIED"), colours.warn};
    case Audio::deviceNotFound:
        return RemoteStatusSuffix{QStringLiteral("M8 AUDIO NOT FOUND"), colours.warn};
    case Audio::outputIsM8:
        return RemoteStatusSuffix{QStringLiteral("OUTPUT IS THE M8"), colours.warn};
    case Audio::failed:
        return RemoteStatusSuffix{QStringLiteral("AUDIO FAILED"), colours.warn};
    case Audio::off:
    case Audio::playing:
        break;
    }
    if (keysToM8)
        return RemoteStatusSuffix{QStringLiteral("KEYS → M8"), colours.accent};
    if (state.kind == Kind::live)
        return RemoteStatusSuffix{QStringLiteral("CLICK SCREEN FOR KEYS"), colours.keyInk};
    return std::nullopt;
}

// starting counts as no problem here, though remoteStatusSuffix marks it in the warning colour, so
// a suffix can stand without an explanation.
std::optional<QString> remoteAudioHelp(const M8AudioStatus &audio)
{
    switch (audio.kind) {
    case Audio::off:
    case Audio::starting:
    case Audio::playing:
        return std::nullopt;
    case Audio::micDenied:
        // Unreachable here: there is no capture permission to deny.
        return QStringLiteral("macOS treats the M8's USB audio as a microphone. Allow Quillo in "
                              "System Settings › Privacy & Security › Microphone; the screen and "
                              "the keys work without it.");
    case Audio::deviceNotFound:
        return QStringLiteral("The M8's USB audio does not show up on this computer. Quillo looks "
                              "again when audio devices change.");
    case Audio::outputIsM8:
        return QStringLiteral("This computer plays through the M8 itself, which would feed its "
                              "sound back in. Pick another output.");
    case Audio::failed:
        return QStringLiteral("M8 audio failed: ") + audio.failureText;
    }
    return std::nullopt;
}

} // namespace quillo

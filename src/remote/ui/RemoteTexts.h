#pragma once

#include "remote/M8RemoteRecords.h"

#include <QColor>
#include <QString>

#include <optional>

namespace quillo {

// What the glass says about the link: a title and an optional detail.
struct RemoteStateTexts {
    QString title;
    std::optional<QString> detail;

    bool operator==(const RemoteStateTexts &) const = default;
};
// None while live or while the port is waited for.
std::optional<RemoteStateTexts> remoteStateTexts(const M8RemoteState &state,
                                                 const std::optional<QString> &connectShortcut);

// The notice card's title and detail.
RemoteStateTexts remoteNoticeTexts(const M8RemoteNotice &notice);

// The eject button of disk mode.
struct RemoteEjectButton {
    QString title;
    bool enabled;

    bool operator==(const RemoteEjectButton &) const = default;
};
RemoteEjectButton remoteEjectButton(const M8DiskMode &mode);

// The audio latency readout: whole milliseconds, or "–" for none, a negative, a non-finite or an
// absurd value. `spoken` gives what assistive technology reads.
QString remoteLatencyText(std::optional<double> milliseconds);
QString remoteLatencySpoken(std::optional<double> milliseconds);

// "O4 V7F": keyjazz octave and velocity.
QString remoteKeyjazzDetail(const M8KeyjazzStatus &keyjazz);

// The status block's lines.
QString remoteModelLine(const std::optional<M8DeviceInfo> &info);
QString remoteStateWord(const M8RemoteState &state);
// What follows the state word, and in which colour; none when nothing does.
struct RemoteStatusSuffix {
    QString text;
    QColor colour;

    bool operator==(const RemoteStatusSuffix &) const = default;
};
struct RemoteStatusColours {
    QColor warn;
    QColor accent;
    QColor keyInk;
};
std::optional<RemoteStatusSuffix> remoteStatusSuffix(const M8AudioStatus &audio,
                                                     const M8RemoteState &state, bool keysToM8,
                                                     const RemoteStatusColours &colours);
// The sentence explaining an audio problem; none without one.
std::optional<QString> remoteAudioHelp(const M8AudioStatus &audio);

} // namespace quillo

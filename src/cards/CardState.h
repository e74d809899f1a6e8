#pragma once

#include "core/Clock.h"

#include <QString>

#include <optional>
#include <utility>

namespace quillo {

// The result of a successful backup run.
struct BackupOutcome {
    QString versionURL;             // the published version folder
    std::optional<QString> warning; // the run's warnings joined by " "; absent when none

    friend bool operator==(const BackupOutcome &, const BackupOutcome &) = default;
};

// The workflow state of one card. A card without an entry counts as idle.
struct CardState {
    enum class Kind { success, failed, cancelled, autoBackupCountdown, idle, confirming, running };

    Kind kind = Kind::idle;
    QString message;          // success, failed and cancelled
    Clock::TimePoint start{}; // autoBackupCountdown
    Clock::TimePoint end{};   // autoBackupCountdown
    // success: the run's result, the published version folder and its warnings.
    std::optional<BackupOutcome> outcome;

    static CardState success(QString text, std::optional<BackupOutcome> outcome = {})
    {
        return {Kind::success, std::move(text), {}, {}, std::move(outcome)};
    }
    static CardState failed(QString text) { return {Kind::failed, std::move(text), {}, {}, {}}; }
    // The user stopped the run: no failure, nothing published.
    static CardState cancelled(QString text)
    {
        return {Kind::cancelled, std::move(text), {}, {}, {}};
    }
    static CardState countdown(Clock::TimePoint from, Clock::TimePoint to)
    {
        return {Kind::autoBackupCountdown, {}, from, to, {}};
    }
    static CardState idle() { return {}; }
    static CardState confirming() { return {Kind::confirming, {}, {}, {}, {}}; }
    static CardState running() { return {Kind::running, {}, {}, {}, {}}; }

    // A finished run's outcome is shown.
    bool isOutcome() const
    {
        return kind == Kind::success || kind == Kind::failed || kind == Kind::cancelled;
    }
    // idle or an outcome: the card may start new work.
    bool isSettled() const { return kind == Kind::idle || isOutcome(); }

    friend bool operator==(const CardState &, const CardState &) = default;
};

} // namespace quillo

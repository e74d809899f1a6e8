#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace quillo {

class AppSettings;

// The update front-end: checks a feed for a newer version and offers it as a link. Installs
// nothing: packages update Quillo. The feed is a JSON object {"version": "2.1.0", "url":
// "https://…"} at the address set when building; without one no check can run. Automatic checks
// (the setting "automaticallyChecksForUpdates", off by default) run at most once a day. One for
// the whole run; GUI thread.
class UpdaterController : public QObject
{
    Q_OBJECT

public:
    // The outcome of one check.
    struct CheckResult {
        enum class Kind {
            newer,    // `version` at `url` is newer than this build
            upToDate, // the feed names this version or an older one
            failed,   // the feed could not be read; `error` says why
        };
        Kind kind = Kind::failed;
        QString version;
        QUrl url;
        QString error;
        bool userInitiated = false;
    };

    struct Options {
        // The feed; nothing: the one set when building (QUILLO_UPDATE_FEED_URL).
        std::optional<QUrl> feed;
        // The version of this build; empty: appVersionString().
        QString currentVersion;
        // The wall clock for the daily limit; empty: the current time.
        std::function<QDateTime()> now;
        // Tells the user a result (every user-initiated one, and a newer version found by an
        // automatic check); empty: a message box.
        std::function<void(const CheckResult &)> present;
    };

    static constexpr int kTimeoutMs = 30'000;
    static constexpr qint64 kMaxFeedBytes = 64 * 1024;
    static constexpr qint64 kAutomaticIntervalSecs = 24 * 60 * 60;

    explicit UpdaterController(AppSettings &settings, QObject *parent = nullptr);
    UpdaterController(AppSettings &settings, Options options, QObject *parent = nullptr);
    ~UpdaterController() override;

    // A feed is set and no check is running.
    bool canCheckForUpdates() const { return m_canCheck; }
    // Mirrors the setting; changes only when the setting does.
    bool automaticallyChecksForUpdates() const { return m_automatic; }
    // Writes the setting; automaticallyChecksForUpdates() follows it.
    void setAutomaticChecks(bool on);
    // Starts a check for a new version and tells the user the outcome.
    void checkAction();
    // Starts an automatic check when they are on, a feed is set, nothing runs and the last
    // check is a day old or more (or there was none).
    void checkIfDue();

    const QUrl &feed() const { return m_feed; }

    // Reads a feed; nothing, with `error` set, when it is not an object with a version and an
    // http(s) address.
    struct Feed {
        QString version;
        QUrl url;
    };
    static std::optional<Feed> parseFeed(const QByteArray &json, QString *error);
    // Whether `candidate` is a later version than `current` (numeric parts compared in order,
    // missing parts as 0); nothing when either is not a version.
    static std::optional<bool> isNewer(const QString &candidate, const QString &current);
    // The address set when building; empty when none was.
    static QUrl builtFeed();

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
    void automaticallyChecksForUpdatesChanged(bool on);
    // Every check ends with this, after the user was told.
    void checkFinished(const quillo::UpdaterController::CheckResult &result);

private:
    void startCheck(bool userInitiated);
    void finishCheck(QNetworkReply *reply, bool userInitiated);
    void publishCanCheck();
    void settingChanged(const QString &key);
    QDateTime now() const;

    AppSettings &m_settings;
    Options m_options;
    QUrl m_feed;
    QString m_currentVersion;
    QNetworkAccessManager *m_network;
    QTimer *m_dailyTimer;
    QPointer<QNetworkReply> m_running;
    bool m_canCheck = false;
    bool m_automatic = false;
};

} // namespace quillo

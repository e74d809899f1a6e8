/*
 * Fetches a small JSON feed, compares the version in it with the running one and reports the
 * outcome. Checks come from checkAction() or from checkIfDue(), which the timer, start-up and the
 * setting call; both pass through startCheck(), and the reply ends in finishCheck(). m_running
 * marks the one check under way, and publishCanCheck() derives m_canCheck from it, so it must be
 * called after each change of m_running.
 */
#include "app/UpdaterController.h"

#include "app/UpdateNotice.h"
#include "core/AppSettings.h"
#include "core/AppVersion.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QVersionNumber>

namespace quillo {

namespace {

Q_LOGGING_CATEGORY(lcUpdates, "quillo.app.updates")

constexpr int kDailyTimerMs = 60 * 60 * 1000;

// A version such as "2.1" or "2.1.0": numbers and dots only.
std::optional<QVersionNumber> versionOf(const QString &text)
{
    // fromString() stops at the first character that is not part of a version and reports its
    // index. "2.1-beta" stops at 3 of 8 characters and is refused; "2.1" stops at 3 of 3 and is
    // taken.
    qsizetype suffix = 0;
    const QVersionNumber version = QVersionNumber::fromString(text.trimmed(), &suffix);
    if (version.isNull() || suffix != text.trimmed().size())
        return std::nullopt;
    return version;
}

} // namespace

UpdaterController::UpdaterController(AppSettings &settings, QObject *parent)
    : UpdaterController(settings, Options{}, parent)
{}

UpdaterController::UpdaterController(AppSettings &settings, Options options, QObject *parent)
    : QObject(parent), m_settings(settings), m_options(std::move(options)),
      m_network(new QNetworkAccessManager(this)), m_dailyTimer(new QTimer(this))
{
    // A feed given in the options wins over the built one. An address that is not http or https
    // leaves m_feed empty, which turns checking off.
    const QUrl feed = m_options.feed.value_or(builtFeed());
    if (feed.isValid() &&
        (feed.scheme() == QLatin1String("https") || feed.scheme() == QLatin1String("http")))
        m_feed = feed;
    else if (!feed.isEmpty())
        qCWarning(lcUpdates).noquote() << "Ignoring the update feed" << feed.toString();
    m_currentVersion =
        m_options.currentVersion.isEmpty() ? appVersionString() : m_options.currentVersion;
    // Without a cookie jar, cookies from the feed's server are neither kept nor sent back.
    m_network->setCookieJar(nullptr);
    // Redirects are followed, but not from https to http.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // A stalled transfer is aborted and arrives in finishCheck() as an error. Otherwise a silent
    // server could hold m_running and block further checks.
    m_network->setTransferTimeout(kTimeoutMs);

    // Both cached values are set without a signal, as nobody can be connected to this object yet.
    m_canCheck = !m_feed.isEmpty();
    m_automatic = m_settings.automaticallyChecksForUpdates();
    connect(&m_settings, &AppSettings::settingChanged, this, &UpdaterController::settingChanged);

    // The timer ticks once an hour. The limit of a day is kept by checkIfDue(), which measures
    // from the time saved in the settings.
    m_dailyTimer->setInterval(kDailyTimerMs);
    connect(m_dailyTimer, &QTimer::timeout, this, &UpdaterController::checkIfDue);
    if (!m_feed.isEmpty()) {
        m_dailyTimer->start();
        // After start-up has finished.
        QMetaObject::invokeMethod(this, &UpdaterController::checkIfDue, Qt::QueuedConnection);
    }
}

UpdaterController::~UpdaterController()
{
    // A check cut short by the end of the run tells nobody.
    if (m_running) {
        // abort() emits finished() at once. The disconnect must come first, or finishCheck() would
        // run on an object being destroyed.
        m_running->disconnect(this);
        m_running->abort();
    }
}

QUrl UpdaterController::builtFeed()
{
    return QUrl(QStringLiteral(QUILLO_UPDATE_FEED_URL));
}

void UpdaterController::setAutomaticChecks(bool on)
{
    // m_automatic is left alone here: settingChanged() updates it, so a change made elsewhere in
    // the program takes the same path.
    m_settings.setAutomaticallyChecksForUpdates(on);
}

void UpdaterController::settingChanged(const QString &key)
{
    if (key != AppSettings::kAutomaticallyChecksForUpdatesKey)
        return;
    const bool on = m_settings.automaticallyChecksForUpdates();
    // Writing the same value again emits nothing and starts no check.
    if (on == m_automatic)
        return;
    // Stored before the signal, so that a slot reading the property sees the new value.
    m_automatic = on;
    Q_EMIT automaticallyChecksForUpdatesChanged(on);
    if (on)
        checkIfDue();
}

QDateTime UpdaterController::now() const
{
    return m_options.now ? m_options.now() : QDateTime::currentDateTimeUtc();
}

void UpdaterController::checkAction()
{
    // A request made while a check is running is dropped, not queued. The daily limit does not
    // apply here.
    if (!m_canCheck)
        return;
    startCheck(true);
}

void UpdaterController::checkIfDue()
{
    if (!m_automatic || !m_canCheck)
        return;
    const std::optional<QDateTime> last = m_settings.lastUpdateCheck();
    // A check 23 hours ago is 82,800 seconds old, below 86,400, so nothing starts; at exactly
    // 86,400 one does.
    if (last && last->secsTo(now()) < kAutomaticIntervalSecs)
        return;
    startCheck(false);
}

void UpdaterController::startCheck(bool userInitiated)
{
    // The time is saved before the outcome is known, and for user checks too. A failing feed is
    // therefore not tried again by each hourly tick.
    m_settings.setLastUpdateCheck(now());
    QNetworkRequest request(m_feed);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Quillo/") + m_currentVersion);
    m_running = m_network->get(request);
    // The reply is its own context object, so this connection ends with it. Going past 65,536
    // bytes aborts the download, and the check then finishes as failed.
    connect(m_running, &QNetworkReply::downloadProgress, m_running,
            [reply = m_running.data()](qint64 received, qint64) {
                if (received > kMaxFeedBytes)
                    reply->abort();
            });
    connect(m_running, &QNetworkReply::finished, this,
            [this, reply = m_running.data(), userInitiated] { finishCheck(reply, userInitiated); });
    // Must follow the assignment of m_running, from which the new state is worked out.
    publishCanCheck();
}

void UpdaterController::finishCheck(QNetworkReply *reply, bool userInitiated)
{
    // The reply is still emitting its signal, so it is deleted later and stays readable below.
    reply->deleteLater();
    // Cleared before anyone is told, so a listener may start the next check from its slot.
    m_running = nullptr;
    publishCanCheck();

    CheckResult result;
    result.userInitiated = userInitiated;
    QString error;
    if (reply->error() != QNetworkReply::NoError) {
        error = reply->errorString();
    } else {
        // Asking for one byte more than the limit tells a feed of exactly 65,536 bytes, which is
        // accepted, from a larger one.
        const QByteArray body = reply->read(kMaxFeedBytes + 1);
        if (body.size() > kMaxFeedBytes) {
            error = QStringLiteral("The update feed is too large.");
        } else if (const std::optional<Feed> feed = parseFeed(body, &error)) {
            result.version = feed->version;
            result.url = feed->url;
            // parseFeed() has already accepted the feed's version, so an empty answer here means
            // that m_currentVersion is not plain numbers and dots.
            const std::optional<bool> newer = isNewer(feed->version, m_currentVersion);
            if (newer)
                result.kind = *newer ? CheckResult::Kind::newer : CheckResult::Kind::upToDate;
            else
                error = QStringLiteral("This build's version cannot be compared.");
        }
    }
    if (!error.isEmpty()) {
        result.kind = CheckResult::Kind::failed;
        result.error = error;
        qCWarning(lcUpdates).noquote() << "Update check failed:" << error;
    }

    // An automatic check stays silent when it fails or finds nothing newer; checkFinished still
    // reports it.
    if (userInitiated || result.kind == CheckResult::Kind::newer) {
        if (m_options.present)
            m_options.present(result);
        else
            showUpdateNotice(result, m_currentVersion);
    }
    Q_EMIT checkFinished(result);
}

void UpdaterController::publishCanCheck()
{
    const bool canCheck = !m_feed.isEmpty() && !m_running;
    // Emits on a real change only, so callers may call this freely.
    if (canCheck == m_canCheck)
        return;
    m_canCheck = canCheck;
    Q_EMIT canCheckForUpdatesChanged(canCheck);
}

std::optional<UpdaterController::Feed> UpdaterController::parseFeed(const QByteArray &json,
                                                                    QString *error)
{
    const QString malformed = QStringLiteral("The update feed could not be read.");
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *error = malformed;
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    // toString() gives an empty string for a missing key or a value of another type, so an
    // unquoted 2.1 is refused as malformed below.
    const QString version = object.value(QLatin1String("version")).toString();
    // Strict mode makes a malformed address invalid instead of repairing it.
    const QUrl url(object.value(QLatin1String("url")).toString(), QUrl::StrictMode);
    if (!versionOf(version) || !url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        *error = malformed;
        return std::nullopt;
    }
    return Feed{version.trimmed(), url};
}

std::optional<bool> UpdaterController::isNewer(const QString &candidate, const QString &current)
{
    const std::optional<QVersionNumber> a = versionOf(candidate);
    const std::optional<QVersionNumber> b = versionOf(current);
    if (!a || !b)
        return std::nullopt;
    // Parts are compared as numbers, not text: "2.10" is later than "2.9".
    return QVersionNumber::compare(*a, *b) > 0;
}

} // namespace quillo

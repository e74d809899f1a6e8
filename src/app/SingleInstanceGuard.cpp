/*
 * Finds other processes of the same user that run the same executable, ranks them by launch time
 * and pid, and ends this process when one of them ranks first. enforce() drives the sequence:
 * identity, list of copies, comparison, then one line to each copy's socket before the exit.
 * ActivationListener is the receiving end in a copy that keeps running. Both ends build the socket
 * name with socketPath() from the folder and the listener's pid, so a sender needs only the pid it
 * found in the proc tree.
 */
#include "app/SingleInstanceGuard.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimeZone>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace quillo {
namespace {

Q_LOGGING_CATEGORY(lcGuard, "quillo.app.instance")

constexpr qint64 kMaxLineBytes = 64;

// A process can end at any moment, so a file that does not open yields an empty array; the parsers
// then find no fields instead of failing.
QByteArray readProcFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(64 * 1024);
}

// The fields of a stat line after "(comm)", which may itself hold blanks and brackets:
// element 0 is the state (field 3).
QList<QByteArray> statFieldsAfterName(const QByteArray &stat)
{
    // The last bracket is the one that closes the name: "7 (a) b) S 1" gives "S" and "1".
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    return stat.mid(close + 1).simplified().split(' ');
}

std::optional<uid_t> realUid(const QString &procRoot, qint32 pid)
{
    const QByteArray status =
        readProcFile(procRoot + u'/' + QString::number(pid) + QStringLiteral("/status"));
    for (const QByteArray &line : status.split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        // The line lists the real, effective, saved and file-system ids, separated by tabs.
        // simplified() turns the tabs into single blanks, and element 0 is the real id.
        const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
        bool ok = false;
        const uint uid = fields.value(0).toUInt(&ok);
        return ok ? std::optional<uid_t>(uid) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::pair<dev_t, ino_t>> exeFile(const QString &procRoot, const QString &pidPart)
{
    struct stat info {
    };
    // stat() follows the exe link to the program file itself, so copies started through different
    // paths or links still compare equal by device and inode.
    if (::stat(QFile::encodeName(procRoot + u'/' + pidPart + QStringLiteral("/exe")).constData(),
               &info) != 0)
        return std::nullopt;
    return std::pair{info.st_dev, info.st_ino};
}

} // namespace

namespace SingleInstanceGuard {

bool shouldSkip(const QProcessEnvironment &environment)
{
    return environment.contains(QLatin1String(kAllowMultipleVariable)) &&
           environment.value(QLatin1String(kAllowMultipleVariable)) == u"1";
}

// For two copies with different pids exactly one gives way to the other, so a pair that sees the
// same data never ends together and never stays together.
bool givesWayTo(const Instance &other, const Instance &self)
{
    if (other.launchDate.has_value() != self.launchDate.has_value())
        return other.launchDate.has_value();
    if (!other.launchDate || *other.launchDate == *self.launchDate)
        return other.pid < self.pid;
    return *other.launchDate < *self.launchDate;
}

bool shouldGiveWay(const Instance &self, const QList<Instance> &others)
{
    return std::ranges::any_of(others, [&](const Instance &other) {
        return other.pid != self.pid && givesWayTo(other, self);
    });
}

std::optional<ProcessIdentity> selfIdentity(const QString &procRoot)
{
    const auto exe = exeFile(procRoot, QStringLiteral("self"));
    if (!exe)
        return std::nullopt;
    return ProcessIdentity{::getuid(), exe->first, exe->second};
}

std::optional<QDateTime> launchDate(const QString &procRoot, qint32 pid)
{
    const QList<QByteArray> fields = statFieldsAfterName(
        readProcFile(procRoot + u'/' + QString::number(pid) + QStringLiteral("/stat")));
    bool ticksOk = false;
    // Element 0 is field 3, so field 22 sits at index 19. A shorter line gives an empty value,
    // which leaves ticksOk false.
    const qulonglong ticks = fields.value(19).toULongLong(&ticksOk); // field 22, starttime
    std::optional<qint64> bootTime;
    for (const QByteArray &line : readProcFile(procRoot + QStringLiteral("/stat")).split('\n')) {
        bool ok = false;
        if (line.startsWith("btime ")) {
            const qint64 seconds = line.mid(6).trimmed().toLongLong(&ok);
            if (ok)
                bootTime = seconds;
        }
    }
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (!ticksOk || !bootTime || ticksPerSecond <= 0)
        return std::nullopt;
    // With btime 1000, 250 ticks and 100 ticks per second this is 1000000 + 250 * 1000 / 100 =
    // 1002500 ms. Multiplying before dividing keeps the fraction of a second, which orders copies
    // started within the same second.
    return QDateTime::fromMSecsSinceEpoch(*bootTime * 1000 + qint64(ticks) * 1000 / ticksPerSecond,
                                          Qt::UTC);
}

QList<Instance> otherCopies(const QString &procRoot, const ProcessIdentity &self, qint32 selfPid)
{
    QList<qint32> pids;
    for (const QString &name : QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint32 pid = name.toInt(&ok);
        // Only entries with a plain number as their name are processes; names such as "sys" fail
        // toInt() and drop out.
        if (ok && pid > 0 && pid != selfPid)
            pids.append(pid);
    }
    std::ranges::sort(pids);
    QList<Instance> copies;
    for (const qint32 pid : pids) {
        // An empty optional never equals a uid, so a process with an unreadable status is skipped
        // here too.
        if (realUid(procRoot, pid) != self.uid)
            continue;
        const auto exe = exeFile(procRoot, QString::number(pid));
        if (!exe || exe->first != self.exeDevice || exe->second != self.exeInode)
            continue;
        const QList<QByteArray> fields = statFieldsAfterName(
            readProcFile(procRoot + u'/' + QString::number(pid) + QStringLiteral("/stat")));
        const QByteArray state = fields.value(0);
        // An empty state means the stat file could no longer be read, as when the process ended
        // after the folder was listed.
        if (state.isEmpty() || state == "Z" || state == "X" || state == "x")
            continue;
        copies.append({pid, launchDate(procRoot, pid)});
    }
    return copies;
}

std::optional<QString> socketFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return std::nullopt;
    const QString folder = runtime + QStringLiteral("/quillo");
    const QByteArray encoded = QFile::encodeName(folder);
    // An existing entry is accepted for now; the checks below decide whether it can be used.
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    struct stat info {
    };
    // lstat() does not follow links, so a symbolic link under this name fails the S_ISDIR test. A
    // folder that belongs to another user is refused as well.
    if (::lstat(encoded.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid())
        return std::nullopt;
    if ((info.st_mode & 0777) != 0700 && ::chmod(encoded.constData(), 0700) != 0)
        return std::nullopt;
    return folder;
}

QString socketPath(const QString &folder, qint32 pid)
{
    return folder + QStringLiteral("/main-") + QString::number(pid);
}

void sendActivation(const QString &folder, const QList<Instance> &copies)
{
    for (const Instance &copy : copies) {
        QLocalSocket socket;
        socket.connectToServer(socketPath(folder, copy.pid), QIODevice::WriteOnly);
        // Copies are served one after another, and each of the three waits is capped at 500 ms. A
        // copy that does not accept in time is passed over so that the next one still gets its
        // line.
        if (!socket.waitForConnected(500))
            continue;
        socket.write(QByteArray(kActivateMessage) + '\n');
        socket.waitForBytesWritten(500);
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState)
            socket.waitForDisconnected(500);
    }
}

void enforce(const QProcessEnvironment &environment)
{
    if (shouldSkip(environment))
        return;
    const QString procRoot = QStringLiteral("/proc");
    const std::optional<ProcessIdentity> identity = selfIdentity(procRoot);
    // Without an identity there is nothing to match other processes against, so this copy simply
    // runs.
    if (!identity)
        return;
    const qint32 pid = qint32(::getpid());
    const QList<Instance> others = otherCopies(procRoot, *identity, pid);
    if (others.isEmpty() || !shouldGiveWay({pid, launchDate(procRoot, pid)}, others))
        return;
    // A missing folder only drops the message; the process still ends below, because the decision
    // to give way has already been made.
    if (const std::optional<QString> folder = socketFolder())
        sendActivation(*folder, others);
    qCInfo(lcGuard) << "Another copy of Quillo runs; this one ends";
    std::exit(0);
}

} // namespace SingleInstanceGuard

ActivationListener::ActivationListener(const QString &folder, QObject *parent)
    : QObject(parent), m_server(new QLocalServer(this))
{
    const QString name = SingleInstanceGuard::socketPath(folder, qint32(::getpid()));
    QLocalServer::removeServer(name); // a socket left by an ended process with this pid
    // Has to precede listen(), since the access rights are applied while the socket is being
    // created.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name))
        qCWarning(lcGuard) << "Cannot listen for activation at" << name << m_server->errorString();
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readLine(socket); });
            readLine(socket); // the sender may have written and left already
        }
    });
}

// Handles one line per connection. It runs on connection and again on each readyRead, so a line
// that arrives in pieces is left in the buffer until its newline is there.
void ActivationListener::readLine(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxLineBytes)
            socket->abort();
        return;
    }
    // The activation line is 21 bytes with its newline and fits easily. A longer line is cut at 65
    // bytes and then fails the exact comparison.
    const QByteArray line = socket->readLine(kMaxLineBytes + 1);
    // Closing before the signal goes out drops whatever follows the line, so one connection raises
    // at most one request.
    socket->abort();
    if (line == QByteArray(SingleInstanceGuard::kActivateMessage) + '\n')
        Q_EMIT activationRequested();
}

ActivationListener::~ActivationListener()
{
    // Closing also removes the socket file from the folder.
    m_server->close();
}

bool ActivationListener::isListening() const
{
    return m_server->isListening();
}

QString ActivationListener::path() const
{
    return m_server->fullServerName();
}

} // namespace quillo

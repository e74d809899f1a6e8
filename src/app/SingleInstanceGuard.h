#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>

#include <sys/types.h>

#include <optional>

class QLocalServer;
class QLocalSocket;

namespace quillo {

// One copy of Quillo per user. A starting copy compares itself with this user's other running
// copies (same executable file, not zombies) and gives way to an older one: it sends the
// activation line to every other copy and ends with status 0. Runs once, on the GUI thread,
// while the application is built.
namespace SingleInstanceGuard {

// The one line a copy acts on; the sender ends it with "\n".
inline constexpr char kActivateMessage[] = "quillo.main.activate";
// Exactly this value lets copies run side by side.
inline constexpr char kAllowMultipleVariable[] = "QUILLO_ALLOW_MULTIPLE_INSTANCES";

struct Instance {
    qint32 pid = 0;
    // Unknown when the system does not say.
    std::optional<QDateTime> launchDate;

    friend bool operator==(const Instance &, const Instance &) = default;
};

// Whether the guard stays out of the way: QUILLO_ALLOW_MULTIPLE_INSTANCES is exactly "1".
bool shouldSkip(const QProcessEnvironment &environment);

// Whether `self` gives way to `other`. A copy without a launch date gives way to one with a
// date, never the reverse; equal or both missing dates: the lower pid wins.
bool givesWayTo(const Instance &other, const Instance &self);

// Whether any of `others` wins against `self`.
bool shouldGiveWay(const Instance &self, const QList<Instance> &others);

// What identifies a copy of this program in a proc tree.
struct ProcessIdentity {
    uid_t uid = 0;
    dev_t exeDevice = 0;
    ino_t exeInode = 0;
};

// This process as `procRoot` ("/proc") shows it; nothing when its exe cannot be read.
std::optional<ProcessIdentity> selfIdentity(const QString &procRoot);

// The launch date of `pid` from "<root>/<pid>/stat" (start time in clock ticks after boot)
// and "<root>/stat" ("btime"); nothing when either cannot be read.
std::optional<QDateTime> launchDate(const QString &procRoot, qint32 pid);

// The other running copies, in ascending pid order: processes of `self.uid` (real uid in
// "status") whose "exe" is the same file (device and inode), zombies and dead ones left out,
// `selfPid` left out. Entries that cannot be read are passed over.
QList<Instance> otherCopies(const QString &procRoot, const ProcessIdentity &self, qint32 selfPid);

// The folder of the activation sockets: "$XDG_RUNTIME_DIR/quillo" (Qt's runtime folder when
// the variable is unset). Made 0700 when missing; nothing when it cannot be made private.
std::optional<QString> socketFolder();
QString socketPath(const QString &folder, qint32 pid);

// Sends the activation line to each copy that listens; waits briefly for each, never fails.
void sendActivation(const QString &folder, const QList<Instance> &copies);

// Returns when this copy may run; otherwise asks the other copies to come forward and ends
// the process with status 0.
void enforce(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

} // namespace SingleInstanceGuard

// Listens on this copy's activation socket (user-only) and reports each exact activation line
// from another copy. GUI thread.
class ActivationListener : public QObject
{
    Q_OBJECT

public:
    // Starts listening in `folder` (SingleInstanceGuard::socketFolder()) under this pid.
    explicit ActivationListener(const QString &folder, QObject *parent = nullptr);
    ~ActivationListener() override;

    bool isListening() const;
    QString path() const;

Q_SIGNALS:
    void activationRequested();

private:
    void readLine(QLocalSocket *socket);

    QLocalServer *m_server = nullptr;
};

} // namespace quillo

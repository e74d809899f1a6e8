// Test helper: a backup run in a process of its own, for tests that kill it mid-copy.
// Arguments: card folder, backup base folder, rsync program. Prints "pid " and its own process id,
// then each line of the run's log. Once the transfer has copied its first file it prints "copying"
// and stops reading rsync's output, so rsync soon stands still mid-copy until the process is
// killed.
#include "backup/BackupOperation.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <exception>
#include <unistd.h>

namespace {

void print(const QString &line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    using quillo::BackupOperation;
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    print(QStringLiteral("pid ") + QString::number(::getpid()));

    BackupOperation::Request request;
    request.card = {QFile::decodeName(argv[1]), QStringLiteral("M8"), QStringLiteral("1234-ABCD"),
                    quillo::SDCard::Kind::m8};
    request.baseURL = QFile::decodeName(argv[2]);
    request.rsyncPath = QFile::decodeName(argv[3]);
    request.keepCount = 5;
    request.mismatchAction = QStringLiteral("flag");

    const auto copying = [](const QString &rsync, const QStringList &arguments,
                            const BackupOperation::LineHandler &onLine, std::stop_token stop) {
        if (arguments.value(0) != u"-avh")
            return BackupOperation::runProcessWithSharedRunner(rsync, arguments, onLine, stop);
        return BackupOperation::runProcessWithSharedRunner(
            rsync, arguments,
            [&onLine](const QString &line) {
                onLine(line);
                if (!line.endsWith(QLatin1String(".wav")))
                    return;
                print(QStringLiteral("copying"));
                for (;;)
                    ::pause();
            },
            stop);
    };
    try {
        BackupOperation::run(request, &print, {}, copying,
                             [](const quillo::SDCard &, std::stop_token) {});
    } catch (const std::exception &error) {
        print(QString::fromUtf8(error.what()));
        return 1;
    }
    return 0;
}

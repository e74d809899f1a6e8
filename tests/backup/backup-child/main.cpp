// Test helper: a backup run in a process of its own, for tests that kill it mid-copy.
// Arguments: card folder, backup base folder, rsync program. Prints "pid " and its own process id,
// then each line of the run's log (rsync's lines among them).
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
    try {
        BackupOperation::run(request, &print, {}, &BackupOperation::runProcessWithSharedRunner,
                             [](const quillo::SDCard &, std::stop_token) {});
    } catch (const std::exception &error) {
        print(QString::fromUtf8(error.what()));
        return 1;
    }
    return 0;
}

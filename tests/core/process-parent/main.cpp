// Test helper: a parent that is killed while the process runner waits for its child.
// Prints "pid " and its own process id, then runs argv[1] with the remaining arguments through the
// shared process runner, printing each of the child's output lines as it comes.
#include "core/ProcessRunner.h"

#include <QFile>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    std::printf("pid %d\n", static_cast<int>(::getpid()));
    std::fflush(stdout);
    QStringList arguments;
    for (int i = 2; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));
    const quillo::ProcessRunner::Result result = quillo::ProcessRunner::shared().run(
        QFile::decodeName(argv[1]), arguments, {}, [](const QString &line) {
            std::printf("%s\n", line.toLocal8Bit().constData());
            std::fflush(stdout);
        });
    return result.status;
}

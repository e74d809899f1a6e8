// Test helper: a parent that is killed while the process runner waits for its child.
// Prints "pid " and its own process id, then runs argv[1] with the remaining arguments through the
// shared process runner, printing each of the child's output lines as it comes. With
// "--interactive" first, the child is started to talk to and its output copied as it comes.
#include "core/ProcessRunner.h"

#include <QFile>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    std::printf("pid %d\n", static_cast<int>(::getpid()));
    std::fflush(stdout);
    const bool interactive = std::strcmp(argv[1], "--interactive") == 0;
    if (interactive && argc < 3)
        return 2;
    const int program = interactive ? 2 : 1;
    QStringList arguments;
    for (int i = program + 1; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));
    if (interactive) {
        const auto child =
            quillo::ProcessRunner::shared().start(QFile::decodeName(argv[program]), arguments);
        char chunk[4096];
        while (const qsizetype got = child->read(chunk, sizeof chunk)) {
            std::fwrite(chunk, 1, size_t(got), stdout);
            std::fflush(stdout);
        }
        return 0;
    }
    const quillo::ProcessRunner::Result result = quillo::ProcessRunner::shared().run(
        QFile::decodeName(argv[1]), arguments, {}, [](const QString &line) {
            std::printf("%s\n", line.toLocal8Bit().constData());
            std::fflush(stdout);
        });
    return result.status;
}

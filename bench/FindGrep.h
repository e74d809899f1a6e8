#pragma once

#include <QProcess>
#include <QString>

// Lines of `find <root> | grep -i <pattern>`, the two programs joined by a pipe: the anchor the
// browse searches are measured beside.
inline int findGrep(const QString &root, const QString &pattern)
{
    QProcess find;
    QProcess grep;
    find.setStandardOutputProcess(&grep);
    find.start(QStringLiteral("find"), {root});
    grep.start(QStringLiteral("grep"), {QStringLiteral("-i"), pattern});
    // grep first: waiting on it reads its output, which would otherwise fill its pipe and
    // stop both.
    if (!grep.waitForFinished(-1) || !find.waitForFinished(-1))
        return -1;
    return static_cast<int>(grep.readAllStandardOutput().count('\n'));
}

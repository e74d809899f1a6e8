#pragma once

#include "support/ScopedEnv.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace quillo::test {

// The chip cache ("cache/Quillo") and the private temporary folder ("run/quillo") inside one
// test tree.
struct ChipCacheRig {
    TestTree tree;
    QString runtime = tree.mkdir(QStringLiteral("run"));
    ScopedEnv cacheHome{"XDG_CACHE_HOME", QFile::encodeName(tree.path(QStringLiteral("cache")))};
    ScopedEnv runtimeHome{"XDG_RUNTIME_DIR", QFile::encodeName(runtime)};

    // The names in a folder of the tree, hidden ones too, sorted.
    QStringList entries(const QString &relative) const
    {
        return QDir(tree.path(relative))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

} // namespace quillo::test

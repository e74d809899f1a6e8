#pragma once

#include "samples/EffectChain.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quillo::test {

// The test bundle (tests/lv2 of the build folder), set before the process's plug-in world is made.
inline void useTestPlugins()
{
    static const bool once = [] {
        const QString bundle =
            QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../lv2"));
        qputenv("LV2_PATH", bundle.toUtf8());
        return true;
    }();
    (void)once;
}

inline SampleEffect testInsert(const std::string &uri)
{
    SampleEffect effect;
    effect.uri = uri;
    effect.name = uri;
    return effect;
}

// A chain of one test plug-in.
inline std::shared_ptr<EffectChain> chainOf(const std::string &uri, double rate)
{
    useTestPlugins();
    auto made = EffectChain::make({testInsert(uri)}, rate, 4096);
    EXPECT_TRUE(made.missing.empty()) << uri;
    return std::shared_ptr<EffectChain>(std::move(made.chain));
}

} // namespace quillo::test

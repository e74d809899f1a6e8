#pragma once

#include "audio/AudioPlayerService.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/MacFolderStore.h"
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "samples/SampleEditStore.h"
#include "support/BrowseCards.h"
#include "support/TestTree.h"

#include <QSettings>
#include <QString>

#include "../audio/FilePlayback.h"

namespace quillo::test {

// What a preview needs around it: a browse session over settings in `settingsFile` with saved
// edits of its own (not the process's, which later tests would find), and a player on a pulled
// stream (no sound device) moved by a manual clock.
struct PreviewRig {
    explicit PreviewRig(const QString &settingsFile) : defaults(settingsFile, QSettings::IniFormat)
    {}

    QSettings defaults;
    AppSettings settings{defaults};
    BrowseCards cards{settings};
    MacFolderStore macFolders;
    TestTree editsTree;
    SampleEditStore edits{editsTree.path(QStringLiteral("edits"))};
    BrowseSessionViewModel session{settings, cards.access(), [this] {
                                       BrowseSessionViewModel::Dependencies deps;
                                       deps.macFolders = &macFolders;
                                       deps.sampleEdits = &edits;
                                       return deps;
                                   }()};
    ManualClock clock;
    AudioPlayerService player{pulledStreams(), clock};
};

} // namespace quillo::test

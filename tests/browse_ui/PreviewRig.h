#pragma once

#include "audio/AudioPlayerService.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/MacFolderStore.h"
#include "core/AppSettings.h"
#include "core/Clock.h"

#include <QSettings>
#include <QString>

#include "../audio/FilePlayback.h"

namespace quillo::test {

// What a preview needs around it: a browse session over settings in `settingsFile`, and a
// player on a pulled stream (no sound device) moved by a manual clock.
struct PreviewRig {
    explicit PreviewRig(const QString &settingsFile) : defaults(settingsFile, QSettings::IniFormat)
    {}

    QSettings defaults;
    AppSettings settings{defaults};
    MacFolderStore macFolders;
    BrowseSessionViewModel session{settings, [this] {
                                       BrowseSessionViewModel::Dependencies deps;
                                       deps.macFolders = &macFolders;
                                       return deps;
                                   }()};
    ManualClock clock;
    AudioPlayerService player{pulledStreams(), clock};
};

} // namespace quillo::test

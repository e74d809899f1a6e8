/*
 * Gives out callbacks that hold the browser weakly, so they may outlive it and still answer, with
 * an empty tree or nullopt.
 */
#include "browse/BackupBrowserStagingReader.h"

#include "browse/BackupBrowserViewModel.h"

#include <QPointer>

namespace quillo {

StagingVersionReader stagingReader(BackupBrowserViewModel *browser)
{
    if (!browser)
        return {};
    const QPointer<BackupBrowserViewModel> live(browser);
    StagingVersionReader reader;
    reader.versionURL = browser->versionURL();
    reader.readTree = [live](StagingVersionReader::TreeRead done) {
        if (!live) {
            done({});
            return;
        }
        live->loadTree([live, done](const QList<FileNode> &) {
            StagingVersionReader::Tree tree;
            // Tested again because the browser may go between the request and this answer; `done`
            // is called either way.
            if (live) {
                live->collectCardPaths(live->rootNodes(), tree.cardPaths);
                live->collectSampleFolderPaths(live->rootNodes(), tree.sampleFolders);
            }
            done(tree);
        });
    };
    reader.songsUsing = [live](const QString &sampleURL, StagingVersionReader::SongsFound done) {
        if (!live) {
            done(std::nullopt);
            return;
        }
        live->buildSampleIndex([live, sampleURL, done](std::exception_ptr error) {
            // A failed build gives nullopt, not an empty list, so "could not check" stays distinct
            // from "no song uses this sample".
            if (error || !live)
                done(std::nullopt);
            else
                done(live->songsReferencing(sampleURL));
        });
    };
    return reader;
}

} // namespace quillo

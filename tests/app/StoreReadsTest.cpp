// Every store that reads a small file of its own refuses, at once, what is no such file: a FIFO
// (which would wait for a writer), /dev/zero behind a link (which never ends) and a file past
// the store's cap.
#include "edits/EditFixtures.h"
#include "edits/EditManifestStore.h"
#include "firmware/FirmwareStore.h"
#include "samples/SampleEditStore.h"
#include "support/TestTree.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <unistd.h>

namespace quillo {
namespace {

using namespace std::chrono_literals;

// One store: where its file lies, how large it may be, and whether reading it was refused.
struct Store {
    const char *name;
    qint64 capBytes;
    // Prepares the store's folder; returns the path of the file that it reads.
    std::function<QString(test::TestTree &)> arrange;
    std::function<bool(test::TestTree &)> readRefused;
};

// A pending new file whose commit marker the store reads.
QString arrangeCommitMarker(test::TestTree &tree)
{
    const EditManifestStore store(tree.root());
    const QString id = test::kFirst;
    store.addEdit(test::trimEdit(id, "/Samples/a.wav", "/Samples/new.wav"),
                  tree.writeFile("work/" + id, "wave"), test::kSet);
    store.writeCommitMarker(QUuid::fromString(id), test::kSet);
    return store.commitMarkerURL(QUuid::fromString(id), test::kSet);
}

bool commitMarkerRefused(test::TestTree &tree)
{
    const EditManifestStore store(tree.root());
    try {
        store.readCommitMarker(store.loadManifest(test::kSet).edits.value(0), test::kSet);
    } catch (const EditManifestStore::Error &) {
        return true;
    }
    return false;
}

const QString kSource = QStringLiteral("/card/Samples/kick.wav");

const Store kStores[] = {
    {"edit manifest", EditManifestStore::kMaxManifestBytes,
     [](test::TestTree &tree) {
         tree.mkdir(".edits/" + test::kSet);
         return tree.path(".edits/" + test::kSet + "/manifest.json");
     },
     [](test::TestTree &tree) {
         try {
             EditManifestStore(tree.root()).loadManifest(test::kSet);
         } catch (const EditManifestStore::Error &) {
             return true;
         }
         return false;
     }},
    {"commit marker", EditManifestStore::kMaxCommitMarkerBytes, &arrangeCommitMarker,
     &commitMarkerRefused},
    {"firmware records", 16 * 1024 * 1024,
     [](test::TestTree &tree) {
         tree.mkdir("firmware");
         return tree.path("firmware/firmware.json");
     },
     [](test::TestTree &tree) {
         return FirmwareStore(tree.path("firmware")).loadError().has_value();
     }},
    {"saved sample edit", 16 * 1024 * 1024,
     [](test::TestTree &tree) {
         tree.mkdir("edits");
         const QString path = SampleEditStore(tree.path("edits")).editFilePath(kSource);
         tree.mkdir(QFileInfo(path).path().mid(tree.root().size() + 1));
         return path;
     },
     [](test::TestTree &tree) {
         return !SampleEditStore(tree.path("edits")).loadSavedEdit(kSource).has_value();
     }},
};

enum class Hostile { fifo, endlessDevice, oversize };

TEST(StoreReadsTest, EveryStoreRefusesWhatIsNoSmallRegularFile)
{
    for (const Store &store : kStores) {
        for (const auto &[hostile, what] :
             {std::pair{Hostile::fifo, "a FIFO"}, std::pair{Hostile::endlessDevice, "/dev/zero"},
              std::pair{Hostile::oversize, "a file past the cap"}}) {
            SCOPED_TRACE(std::string(store.name) + ", " + what);
            test::TestTree tree;
            const QString path = store.arrange(tree);
            const QByteArray native = QFile::encodeName(path);
            QFile::remove(path);
            switch (hostile) {
            case Hostile::fifo:
                ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
                break;
            case Hostile::endlessDevice:
                ASSERT_EQ(::symlink("/dev/zero", native.constData()), 0);
                break;
            case Hostile::oversize:
                ASSERT_EQ(::truncate(QFile::encodeName(
                                         tree.writeFile(path.mid(tree.root().size() + 1), "{}"))
                                         .constData(),
                                     store.capBytes + 1),
                          0);
                break;
            }

            auto read = std::async(std::launch::async, [&] { return store.readRefused(tree); });
            if (read.wait_for(20s) != std::future_status::ready) {
                // A reader stuck on the FIFO is let go by a writer that comes and leaves.
                const int writer = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0)
                    ::close(writer);
                ADD_FAILURE() << "the read did not return";
            }
            EXPECT_TRUE(read.get());
        }
    }
}

} // namespace
} // namespace quillo

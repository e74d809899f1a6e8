/*
 * Tests the previews of module, SID and TFMX tunes from the first loading state to facts or
 * failure, with the text helpers and the title layout behind them. The fixture writes tune files
 * into a temporary tree and opens previews that share one browse session; showing a preview starts
 * a read on a worker, and settled() waits until the result has been published. Most checks then
 * compare fact rows, the error line and the facts handed to the playback controls. Other tests
 * replace the module reader to hold or count reads, or drive the Open Samples and SAVE A COPY…
 * buttons. The text tests call static functions and need no widget.
 */
#include "browse/ui/ChipPreview.h"

#include "browse/ui/ChipControls.h"
#include "browse/ui/ChipPreviewTitle.h"
#include "browse/ui/ModulePreview.h"
#include "browse/ui/SIDPreview.h"
#include "browse/ui/SaveACopyRow.h"
#include "browse/ui/TFMXPreview.h"
#include "chip/ChipCacheRig.h"
#include "chip/ChipTFMXBuilder.h"
#include "chip/ModuleFixtures.h"
#include "core/AppSettings.h"
#include "core/FileSizeText.h"
#include "design/ThemeFixture.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8AccentButton.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Label.h"
#include "design/components/M8StatRow.h"
#include "design/components/WrappedText.h"
#include "support/BrowseCards.h"
#include "support/Gate.h"
#include "support/ScreenOrder.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QFileInfo>
#include <QScrollArea>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

namespace quillo {
namespace chippreview {
namespace {

using test::waitUntil;

// What a fact reads until its load publishes; the waits below compare with it to tell loading from
// loaded.
const QString kPending = QStringLiteral("…");

// The helpers as built beside the app.
ChipPreviewReaders helperReaders()
{
    return ChipPreviewReaders::of(ChipTuneService({QStringLiteral(QUILLO_HELPER_FOLDER)}));
}

// A PSID / RSID file: the 124-byte header of version 2 and later (118 bytes for version 1),
// load address 0 (the data's first two bytes hold it: 0x1000), one RTS.
struct SidHeader {
    QByteArray magic = "PSID";
    int version = 2;
    QByteArray name{};
    QByteArray author{};
    QByteArray released{};
    int songs = 1;
    int startSong = 1;
    int modelBits = 0; // flags bits 4-5: 1 the 6581, 2 the 8580
    int secondSID = 0;
    int thirdSID = 0;

    // Builds the header from zeros, so a field left unset reads as zero, the load address among
    // them. With the default version the result is 124 + 3 = 127 bytes.
    QByteArray bytes() const
    {
        const int offset = version == 1 ? 118 : 124;
        QByteArray out(offset, '\0');
        // Header numbers are stored high byte first: 124 becomes 0x00 0x7C.
        const auto put16 = [&](int at, int value) {
            out[at] = char(value >> 8);
            out[at + 1] = char(value & 0xFF);
        };
        // Each replace puts in as many bytes as it takes out, so the offsets after it hold. That
        // needs a magic of exactly four bytes.
        out.replace(0, 4, magic);
        put16(4, version);
        put16(6, offset);
        put16(14, songs);
        put16(16, startSong);
        // Name, author and release text start 32 bytes apart, at 22, 54 and 86, so a text of more
        // than 32 bytes would run into what follows it.
        out.replace(22, name.size(), name);
        out.replace(54, author.size(), author);
        out.replace(86, released.size(), released);
        // A version 1 header ends at byte 118, so these offsets would lie outside it.
        if (version >= 2) {
            // Model bits of 2 become 0x20 in the low flags byte, which reads as the 8580.
            out[119] = char(modelBits << 4);
            out[122] = char(secondSID);
            out[123] = char(thirdSID);
        }
        // The length of 3 is given because the data begins with a zero byte, at which a plain C
        // string would end. Unlike the header, the address is stored low byte first.
        return out + QByteArray("\x00\x10\x60", 3);
    }
};

// Holds one session for all the previews of a test, so what one preview has read can serve the
// next one made for the same file.
class ChipPreviewTest : public test::ThemeFixture
{
protected:
    FileNode node(const QString &path) const
    {
        FileNode made;
        made.url = path;
        made.name = QFileInfo(path).fileName();
        // Taken from the file on disk, so the file has to be written before its node is made; a
        // missing file would give a size of 0.
        made.fileSize = QFileInfo(path).size();
        return made;
    }

    // The preview of `path`, shown; its load has started but not published.
    std::unique_ptr<ChipPreview> show(const QString &path, ChipPreviewReaders readers)
    {
        std::unique_ptr<ChipPreview> preview(ChipPreview::make(
            node(path), session.chipPreviews(), std::nullopt, {}, std::move(readers)));
        // make() can return null. A function that returns a value cannot use ASSERT, so the
        // failure is recorded here and callers check the pointer.
        if (!preview) {
            ADD_FAILURE() << "no preview for " << path.toStdString();
            return nullptr;
        }
        preview->resize(420, 900);
        // Showing the preview is what starts its load.
        preview->show();
        return preview;
    }

    // Waits for the load to publish its facts or its failure, and for every read to end.
    static bool settled(const ChipPreview &preview, const QString &label)
    {
        // `label` must name a fact that is pending at the start, or this wait ends before anything
        // was loaded.
        const bool published =
            waitUntil([&] { return preview.loadError() || preview.factValue(label) != kPending; });
        // Counts the reads of the whole process, not only this preview's, so one still running for
        // an earlier preview is waited for too.
        const bool ended = waitUntil([] { return ModelWorkers::pendingInProcess() == 0; });
        // Delivers results that workers have queued for this thread.
        QCoreApplication::processEvents();
        return published && ended;
    }

    // The members depend on each other in this order: the settings file lies in the rig's tree,
    // AppSettings wraps it, and the cards and the session use AppSettings.
    test::ChipCacheRig rig;
    QSettings defaults{rig.tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat};
    AppSettings settings{defaults};
    test::BrowseCards browseCards{settings};
    MacFolderStore macFolders;
    // Its initialiser calls dependencies(), which takes the address of macFolders, so that member
    // has to stay declared above.
    BrowseSessionViewModel session{settings, browseCards.access(), dependencies()};

    BrowseSessionViewModel::Dependencies dependencies()
    {
        BrowseSessionViewModel::Dependencies made;
        made.macFolders = &macFolders;
        return made;
    }
};

// Every fact row of `preview`, in order, as "Label=value".
QStringList rows(const ChipPreview &preview)
{
    QStringList shown;
    for (const M8StatRow *row : preview.factRows())
        shown << row->label() + u'=' + row->value();
    return shown;
}

// Follows one preview per table row through both states: pending facts first, then either the
// facts or UNREADABLE rows with an error line.
TEST_F(ChipPreviewTest, EachPreviewGoesFromLoadingToItsFactsOrItsFailure)
{
    namespace mods = test::modules;
    using namespace test::tfmxtunes;
    TfmxBuilder shortTune = tfmxTestTune();
    const QString tones =
        rig.tree.writeFile(QStringLiteral("tunes/tones.mod"), mods::modBytes(mods::toneSong(4)));
    const QString junk = rig.tree.writeFile(QStringLiteral("tunes/junk.mod"), "not a module");
    // Twelve songs starting at the third give the row "12 · starts at 3", and the model bits give
    // 8580. The empty release text is shown as a dash.
    const QString psid = rig.tree.writeFile(
        QStringLiteral("tunes/tones.sid"),
        SidHeader{.name = "Tones", .author = "Quillo", .songs = 12, .startSong = 3, .modelBits = 2}
            .bytes());
    // Has no name, so the title must fall back to the file name. The address of a second SID makes
    // it a tune of two chips.
    const QString rsid =
        rig.tree.writeFile(QStringLiteral("tunes/two.sid"), SidHeader{.magic = "RSID",
                                                                      .version = 3,
                                                                      .released = "1987 Quillo",
                                                                      .modelBits = 2,
                                                                      .secondSID = 0x42}
                                                                .bytes());
    // The right magic but only four bytes, far short of a header, so it must fail as unreadable
    // and not show zeros.
    const QString notSID = rig.tree.writeFile(QStringLiteral("tunes/bad.sid"), "PSID");
    // The sample companion lies beside mdat.test under the same ending; its name is what the
    // Samples row shows.
    rig.tree.writeFile(QStringLiteral("tunes/smpl.test"), tfmxSquareSamples());
    const QString tfmx =
        rig.tree.writeFile(QStringLiteral("tunes/mdat.test"), tfmxTestTune().mdat());
    // The first 511 bytes of a good tune. No companion is written for it, and its Samples row
    // reads IN THE FILE although the other facts are unreadable.
    const QString cut =
        rig.tree.writeFile(QStringLiteral("tunes/mdat.cut"), tfmxTestTune().mdat().left(0x1FF));

    const struct {
        const char *name;
        QString path;
        QString title;
        // The rows expected after loading, without Size, which the loop adds because it depends on
        // the file.
        QStringList rows;
        std::optional<QString> error;
    } cases[] = {
        {"module", tones, "tones 4",
         QStringList{"Type=PROTRACKER MOD (M.K.)", "Channels=4", "Length=0:08", "Samples=4"},
         std::nullopt},
        {"not a module", junk, "junk.mod",
         QStringList{"Type=UNREADABLE", "Channels=UNREADABLE", "Length=UNREADABLE",
                     "Samples=UNREADABLE"},
         "NOT A MODULE QUILLO CAN READ"},
        {"PSID", psid, "Tones",
         QStringList{"Released=—", "Tunes=12 · starts at 3", "Chip=8580", "Format=PSID v2"},
         std::nullopt},
        {"RSID of two chips", rsid, "two.sid",
         QStringList{"Released=1987 Quillo", "Tunes=1 · starts at 1", "Chip=2 × 8580",
                     "Format=RSID v3"},
         std::nullopt},
        {"not a SID tune", notSID, "bad.sid",
         QStringList{"Released=UNREADABLE", "Tunes=UNREADABLE", "Chip=UNREADABLE",
                     "Format=UNREADABLE"},
         "NOT A SID TUNE QUILLO CAN READ"},
        {"TFMX", tfmx, "Quillo test tune",
         QStringList{"Format=TFMX 1.5", "Songs=2", "Voices=4", "Length=0:06", "Samples=smpl.test"},
         std::nullopt},
        {"not a TFMX tune", cut, "mdat.cut",
         QStringList{"Format=UNREADABLE", "Songs=UNREADABLE", "Voices=UNREADABLE",
                     "Length=UNREADABLE", "Samples=IN THE FILE"},
         "NOT A TFMX TUNE QUILLO CAN READ"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString size = QStringLiteral("Size=") + fileSizeText(QFileInfo(c.path).size());
        const std::unique_ptr<ChipPreview> preview = show(c.path, helperReaders());
        ASSERT_TRUE(preview);

        // Loading: the file's name and size, every other fact pending (TFMX: also Samples until
        // the companion is looked up), no facts for the controls, no error line.
        EXPECT_EQ(preview->titleText()->text(), QFileInfo(c.path).fileName());
        // Read straight after show(), before any events are processed, so no result can have
        // replaced the loading state yet.
        QStringList loading = rows(*preview);
        // The size is the last row and known from the node at once. Taking it off leaves the rows
        // that must still be pending.
        EXPECT_EQ(loading.takeLast(), size);
        for (const QString &row : std::as_const(loading))
            EXPECT_TRUE(row.endsWith(u'=' + kPending)) << row.toStdString();
        EXPECT_FALSE(preview->controls()->facts());
        EXPECT_TRUE(preview->errorLine()->isHidden());

        // The first fact is pending for all three kinds of tune, so it serves as the label to wait
        // for.
        ASSERT_TRUE(settled(*preview, preview->factRows().first()->label()));
        EXPECT_EQ(preview->titleText()->text(), c.title);
        // After a failure the size is still shown, as it does not come from the reader.
        EXPECT_EQ(rows(*preview), c.rows + QStringList{size});
        EXPECT_EQ(preview->loadError(), c.error);
        EXPECT_EQ(preview->errorLine()->isVisible(), c.error.has_value());
        EXPECT_EQ(preview->errorLine()->text(), c.error.value_or(QString()));
        if (c.error) {
            // Told as it appears, by its words.
            QAccessibleInterface *told =
                QAccessible::queryAccessibleInterface(preview->errorLine());
            ASSERT_NE(told, nullptr);
            // The notification role marks the line as one to announce; a preview made again for
            // the same file must not have it.
            EXPECT_EQ(told->role(), QAccessible::Notification);
            EXPECT_EQ(told->text(QAccessible::Name), *c.error);
        }
        // The controls get facts exactly when there is no error, so they have no tune to offer
        // after a failed read.
        EXPECT_EQ(preview->controls()->facts().has_value(), !c.error);
        EXPECT_TRUE(preview->saveACopyRow()->isVisible());
        // Null for SID and TFMX previews, which skip the block. For modules it also runs for
        // junk.mod, whose button must stay visible and enabled after the failure.
        if (auto *module = qobject_cast<ModulePreview *>(preview.get())) {
            EXPECT_TRUE(module->openSamplesButton()->isVisible());
            EXPECT_TRUE(module->openSamplesButton()->isEnabled());
        }
    }
}

TEST_F(ChipPreviewTest, ShowsTheSectionLabelTheAuthorAndTheErrorInTheirLooks)
{
    const QString psid = rig.tree.writeFile(QStringLiteral("a.sid"),
                                            SidHeader{.name = "A", .author = "Someone"}.bytes());
    const QString anonymous =
        rig.tree.writeFile(QStringLiteral("b.sid"), SidHeader{.name = "B"}.bytes());
    const QString junk = rig.tree.writeFile(QStringLiteral("junk.mod"), "junk");

    const std::unique_ptr<ChipPreview> sid = show(psid, helperReaders());
    ASSERT_TRUE(settled(*sid, QStringLiteral("Format")));
    // A .sid file is previewed by a SIDPreview, and authorLine() is not reached through the base
    // type.
    auto *author = static_cast<SIDPreview *>(sid.get())->authorLine();
    EXPECT_TRUE(author->isVisible());
    EXPECT_EQ(author->text(), QStringLiteral("Someone"));
    EXPECT_EQ(author->style().colour(), Theme::current().m8Palette().ink1);
    EXPECT_EQ(author->style().font(), Theme::current().m8Typography().monoFont(11, QFont::Normal));
    EXPECT_EQ(sid->sectionLabel()->text(), M8Label::displayed(QStringLiteral("SID Tune"), true));

    const std::unique_ptr<ChipPreview> unnamed = show(anonymous, helperReaders());
    ASSERT_TRUE(settled(*unnamed, QStringLiteral("Format")));
    // With no author in the header the line is hidden, not left as an empty row.
    EXPECT_FALSE(static_cast<SIDPreview *>(unnamed.get())->authorLine()->isVisible());

    const std::unique_ptr<ChipPreview> module = show(junk, helperReaders());
    ASSERT_TRUE(settled(*module, QStringLiteral("Type")));
    EXPECT_EQ(module->sectionLabel()->text(), M8Label::displayed(QStringLiteral("Module"), true));
    EXPECT_EQ(module->errorLine()->line()->style().colour(), Theme::current().m8Palette().err);
    // Below the fact rows.
    EXPECT_GT(module->errorLine()->mapTo(module.get(), QPoint()).y(),
              module->factRows().last()->mapTo(module.get(), QPoint()).y());

    // Title and author follow the scale but not the type mode.
    Theme::current().install(std::nullopt, M8Theme::Accent::amber, M8Theme::TypeMode::sans,
                             M8Theme::TypeScale::xl);
    using Design = M8Theme::FontDesign;
    // The installed mode is sans, yet the title stays monospaced; only its size follows the larger
    // scale.
    EXPECT_EQ(ChipPreviewTitle::titleFont(),
              M8Theme::font({16.5, QFont::ExtraBold, Design::monospaced}));
    // The same label as above, not a new preview: its style goes from 11 to 14 points when the
    // theme is installed.
    EXPECT_EQ(author->style().font(), M8Theme::font({14, QFont::Normal, Design::monospaced}));
}

TEST_F(ChipPreviewTest, TheControlsGetTheFactsOfTheLoadedTune)
{
    namespace mods = test::modules;
    const QString tones =
        rig.tree.writeFile(QStringLiteral("tones.mod"), mods::modBytes(mods::toneSong(6)));
    // Leaves the model bits at 0, so the chip reads ANY, and gives addresses for a second and a
    // third SID.
    const QString three = rig.tree.writeFile(
        QStringLiteral("three.sid"),
        SidHeader{.version = 4, .songs = 5, .startSong = 2, .secondSID = 0x42, .thirdSID = 0x50}
            .bytes());

    const std::unique_ptr<ChipPreview> module = show(tones, helperReaders());
    ASSERT_TRUE(settled(*module, QStringLiteral("Type")));
    const std::optional<ChipTuneFacts> moduleFacts = module->controls()->facts();
    ASSERT_TRUE(moduleFacts);
    EXPECT_EQ(moduleFacts->kind, ChipKind::module);
    EXPECT_EQ(moduleFacts->channels, 6);
    EXPECT_EQ(moduleFacts->songs, 1);
    EXPECT_EQ(moduleFacts->startSong, 1);
    // The length comes from the helper's reading of the file, hence the tolerance. A length of
    // 7.68 s is shown as 0:08 once rounded.
    EXPECT_NEAR(moduleFacts->songLength(1).value_or(0), 7.68, 0.02);

    const std::unique_ptr<ChipPreview> sid = show(three, helperReaders());
    ASSERT_TRUE(settled(*sid, QStringLiteral("Format")));
    EXPECT_EQ(sid->factValue(QStringLiteral("Chip")), QStringLiteral("3 × ANY"));
    const std::optional<ChipTuneFacts> sidFacts = sid->controls()->facts();
    ASSERT_TRUE(sidFacts);
    EXPECT_EQ(sidFacts->kind, ChipKind::sid);
    // Three voices for each of three chips.
    EXPECT_EQ(sidFacts->channels, 9);
    EXPECT_EQ(sidFacts->songs, 5);
    EXPECT_EQ(sidFacts->startSong, 2);
    // Nothing gives the length of a SID song here, so it is left unset and not reported as zero.
    EXPECT_EQ(sidFacts->songLength(1), std::nullopt);
}

TEST(ChipPreviewTexts, LengthTextRoundsToWholeSecondsWithoutHours)
{
    // Rounding comes before the split into minutes, so 59.5 becomes 60 and reads 1:00, and 3725
    // stays 62 minutes 5. A negative value keeps its sign in both parts, as -65 divides into -1
    // and -5. NaN, infinity and numbers too large to convert read 0:00.
    const struct {
        double seconds;
        const char *text;
    } cases[] = {
        {0, "0:00"},
        {59.5, "1:00"},
        {125.4, "2:05"},
        {3725, "62:05"},
        {0.5, "0:01"},
        {0.49, "0:00"},
        {-65, "-1:-5"},
        {std::numeric_limits<double>::quiet_NaN(), "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"},
        {1e300, "0:00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(ModulePreview::lengthText(c.seconds), QString::fromUtf8(c.text));
    }
}

// Module titles are trimmed before the test for empty, while SID and TFMX titles are shown as they
// stand.
TEST(ChipPreviewTexts, DisplayTitlesFallBackToTheFileName)
{
    const auto module = [](const char16_t *title) {
        ModuleInfo info;
        info.title = QString::fromUtf16(title);
        return std::optional(info);
    };
    // No info stands for a load still running. Trimming covers tabs and Unicode spaces such as
    // U+00A0 and U+2003, but not a line break, so "Lines\n" is kept whole.
    const struct {
        const char *name;
        std::optional<ModuleInfo> info;
        QString title;
    } modules[] = {
        {"loading", std::nullopt, "song.mod"},
        {"empty", module(u""), "song.mod"},
        {"only spaces", module(u"   \t "), "song.mod"},
        {"spaces around", module(u"  Space Out\t "), "Space Out"},
        {"Unicode spaces", module(u"\u00A0Wide\u2003"), "Wide"},
        {"a line break stays", module(u"Lines\n"), "Lines\n"},
    };
    for (const auto &c : modules) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ModulePreview::displayTitle(c.info, QStringLiteral("song.mod")), c.title);
    }

    SIDTune sid;
    EXPECT_EQ(SIDPreview::displayTitle(std::nullopt, QStringLiteral("a.sid")), "a.sid");
    // Tune information that is present but has an empty name falls back just as missing
    // information does.
    EXPECT_EQ(SIDPreview::displayTitle(sid, QStringLiteral("a.sid")), "a.sid");
    sid.name = QStringLiteral(" Named ");
    // The spaces around the name are kept, unlike a module's.
    EXPECT_EQ(SIDPreview::displayTitle(sid, QStringLiteral("a.sid")), " Named ");

    TFMXInfo tfmx;
    EXPECT_EQ(TFMXPreview::displayTitle(std::nullopt, QStringLiteral("mdat.a")), "mdat.a");
    EXPECT_EQ(TFMXPreview::displayTitle(tfmx, QStringLiteral("mdat.a")), "mdat.a");
    tfmx.name = QStringLiteral(" Spaced ");
    EXPECT_EQ(TFMXPreview::displayTitle(tfmx, QStringLiteral("mdat.a")), " Spaced ");
}

TEST(ChipPreviewTexts, ChipAndFormatTextsAndVoicesOfSIDTunes)
{
    using Model = SIDTune::Model;
    // Channels are three per chip, and the count is written before the model only from two chips
    // on: "6581" for one, "2 × 8580" for two. No model reads ANY.
    const struct {
        std::optional<Model> model;
        int chips;
        const char *chip;
        int channels;
    } cases[] = {
        {std::nullopt, 1, "ANY", 3},
        {Model::mos6581, 1, "6581", 3},
        {Model::mos8580, 2, "2 × 8580", 6},
        {std::nullopt, 3, "3 × ANY", 9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chip);
        SIDTune tune;
        tune.model = c.model;
        tune.chips = c.chips;
        EXPECT_EQ(SIDPreview::chipText(tune), QString::fromUtf8(c.chip));
        EXPECT_EQ(SIDPreview::chipFacts(tune).channels, c.channels);
    }
    SIDTune rsid;
    rsid.isRSID = true;
    rsid.version = 3;
    EXPECT_EQ(SIDPreview::formatText(rsid), QStringLiteral("RSID v3"));
}

TEST(ChipPreviewTexts, SongLengthsHandedToTheControls)
{
    // A length has a floor of 0.5 s, so 0 and 0.2 both become 0.5, and so does NaN, which a plain
    // comparison could let through. 7.68 passes unchanged.
    for (const auto &[duration, length] : {std::pair{0.0, 0.5},
                                           {0.2, 0.5},
                                           {7.68, 7.68},
                                           {std::numeric_limits<double>::quiet_NaN(), 0.5}}) {
        SCOPED_TRACE(duration);
        ModuleInfo info;
        info.duration = duration;
        const ChipTuneFacts facts = ModulePreview::chipFacts(info);
        // A module has one length, so the song number asked for makes no difference.
        for (const int song : {1, 2})
            EXPECT_EQ(facts.songLength(song), length);
    }

    TFMXInfo tune;
    tune.songs = 3;
    // No voices must still give the controls one channel.
    tune.voices = 0;
    // In milliseconds, one for each song: 185000 is 185 s, and the 0 of the third song is raised
    // to 0.5.
    tune.durations = {185000, 60000, 0};
    const ChipTuneFacts facts = TFMXPreview::chipFacts(tune);
    EXPECT_EQ(facts.kind, ChipKind::tfmx);
    EXPECT_EQ(facts.channels, 1);
    EXPECT_EQ(facts.songs, 3);
    EXPECT_EQ(facts.startSong, 1);
    // Songs count from 1. Both 0 and 4 lie outside the three durations and get the floor of 0.5 s
    // instead of reading past the list.
    for (const auto &[song, length] :
         {std::pair{1, 185.0}, {2, 60.0}, {3, 0.5}, {4, 0.5}, {0, 0.5}}) {
        SCOPED_TRACE(song);
        EXPECT_EQ(facts.songLength(song), length);
    }
    // 185 s is 3 minutes 5. The line after it shows that a tune without durations reads 0:00 and
    // is not raised to the floor.
    EXPECT_EQ(ModulePreview::lengthText(TFMXPreview::firstSongSeconds(tune)), "3:05");
    EXPECT_EQ(ModulePreview::lengthText(TFMXPreview::firstSongSeconds(TFMXInfo{})), "0:00");
}

// Holds a first load back while a second one overtakes it, then lets the first fail, and checks
// that the late failure changes nothing.
TEST_F(ChipPreviewTest, ALoadThatWasSupersededPublishesNothing)
{
    namespace mods = test::modules;
    const QString tones =
        rig.tree.writeFile(QStringLiteral("tones.mod"), mods::modBytes(mods::toneSong(4)));
    // The first read waits at the gate and then fails; later reads are the helper's.
    test::Gate gate;
    // Closed before the preview is shown, so the first read cannot slip through.
    gate.close();
    // Counted on worker threads and read by the test, hence atomic; shared, so every copy of the
    // reader counts on the same number.
    auto calls = std::make_shared<std::atomic<int>>(0);
    ChipPreviewReaders readers = helperReaders();
    // `read` takes the original reader before the assignment replaces it, so the later calls reach
    // the helper and not this lambda again.
    readers.moduleInfo = [read = readers.moduleInfo, calls, &gate](const QString &path) {
        if (++*calls == 1) {
            gate.pass();
            throw ChipTuneService::Failure(QStringLiteral("TOOK TOO LONG"));
        }
        return read(path);
    };
    const std::unique_ptr<ChipPreview> preview = show(tones, readers);
    // The preview waits for its reads when it goes: the gate opens first.
    const std::unique_ptr<test::Gate, void (*)(test::Gate *)> opening(
        &gate, [](test::Gate *g) { g->open(); });
    // Waits until the first load is inside the reader. Otherwise the second load might make the
    // first call and be the one held at the gate.
    ASSERT_TRUE(waitUntil([&] { return *calls == 1; }));

    // Shown again: a new load clears the facts at once and publishes its own.
    preview->hide();
    // Starts the second load while the first still waits, which works only if the two reads can
    // run at the same time.
    preview->show();
    EXPECT_EQ(preview->factValue(QStringLiteral("Type")), kPending);
    ASSERT_TRUE(waitUntil([&] { return preview->factValue(QStringLiteral("Type")) != kPending; }));
    EXPECT_EQ(preview->factValue(QStringLiteral("Channels")), QStringLiteral("4"));

    // The held read now throws its failure, long after the second load has published.
    gate.open();
    ASSERT_TRUE(waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
    // A late result would reach the preview through the event queue, so the queue is emptied
    // before the checks; without this they could pass too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(preview->loadError(), std::nullopt);
    EXPECT_TRUE(preview->errorLine()->isHidden());
    EXPECT_EQ(preview->factValue(QStringLiteral("Channels")), QStringLiteral("4"));
    EXPECT_TRUE(preview->controls()->facts());
}

// The tab left and come back to makes its preview again: what the file gave is shown at once,
// the file is not read (rendered) again, and its failure is not told again. A changed file is.
TEST_F(ChipPreviewTest, APreviewMadeAgainForItsFileReadsNothingAndTellsNothingAgain)
{
    namespace mods = test::modules;
    const QString tones =
        rig.tree.writeFile(QStringLiteral("tones.mod"), mods::modBytes(mods::toneSong(4)));
    // Only the first 100 bytes of a good module, so the read fails; a failure has to be remembered
    // just as facts are.
    const QString cut =
        rig.tree.writeFile(QStringLiteral("cut.mod"), mods::modBytes(mods::toneSong(4)).left(100));
    auto calls = std::make_shared<std::atomic<int>>(0);
    ChipPreviewReaders readers = helperReaders();
    readers.moduleInfo = [read = readers.moduleInfo, calls](const QString &path) {
        ++*calls;
        return read(path);
    };
    // Tells whether the error line is set to be announced: Notification when the failure is new,
    // Grouping when it was told before.
    const auto role = [](const ChipPreview &preview) {
        return QAccessible::queryAccessibleInterface(preview.errorLine())->role();
    };
    const struct {
        const char *name;
        QString path;
        QString channels;
        std::optional<QString> error;
    } cases[] = {
        {"a module", tones, QStringLiteral("4"), std::nullopt},
        {"a cut module", cut, ChipPreview::kUnreadable, "NOT A MODULE QUILLO CAN READ"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        *calls = 0;
        std::unique_ptr<ChipPreview> first = show(c.path, readers);
        ASSERT_TRUE(first);
        // The read must have finished before the preview goes, or there would be no result for the
        // next one to reuse.
        ASSERT_TRUE(settled(*first, QStringLiteral("Channels")));
        EXPECT_EQ(first->loadError(), c.error);
        if (c.error) {
            EXPECT_EQ(role(*first), QAccessible::Notification);
        }
        // Destroyed before the next preview is made, so the result has to live outside the widget,
        // in what the session holds.
        first.reset();

        for (int again = 0; again < 3; ++again) {
            const std::unique_ptr<ChipPreview> next = show(c.path, readers);
            ASSERT_TRUE(next);
            // Checked with no wait after show(): a remembered result has to be there at once, with
            // no pending state in between.
            EXPECT_EQ(next->factValue(QStringLiteral("Channels")), c.channels);
            EXPECT_EQ(next->loadError(), c.error);
            EXPECT_EQ(next->controls()->facts().has_value(), !c.error);
            if (c.error) {
                EXPECT_TRUE(next->errorLine()->isVisible());
                EXPECT_EQ(role(*next), QAccessible::Grouping) << "told again";
            }
            // The same preview shown again as well.
            next->hide();
            next->show();
            EXPECT_EQ(next->loadError(), c.error);
            if (c.error) {
                EXPECT_EQ(role(*next), QAccessible::Grouping) << "told again";
            }
        }
        // Lets a stray read finish first, so that it would be counted below.
        ASSERT_TRUE(waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
        EXPECT_EQ(*calls, 1) << "read again";
    }

    // The cut file written whole is another file: read, and told as it is.
    rig.tree.writeFile(QStringLiteral("cut.mod"), mods::modBytes(mods::toneSong(4)));
    const std::unique_ptr<ChipPreview> mended = show(cut, readers);
    ASSERT_TRUE(settled(*mended, QStringLiteral("Channels")));
    // One read for the cut file in the last row, which had set the count to 0, and one for the
    // whole file.
    EXPECT_EQ(*calls, 2);
    EXPECT_EQ(mended->loadError(), std::nullopt);
    EXPECT_EQ(mended->factValue(QStringLiteral("Channels")), QStringLiteral("4"));
}

TEST_F(ChipPreviewTest, OpenSamplesEntersTheModuleAndLeavesThePreviewAlone)
{
    namespace mods = test::modules;
    const QString tones =
        rig.tree.writeFile(QStringLiteral("tones.mod"), mods::modBytes(mods::toneSong(4)));
    const std::unique_ptr<ChipPreview> preview = show(tones, helperReaders());
    ASSERT_TRUE(settled(*preview, QStringLiteral("Type")));
    M8GhostButton *open = static_cast<ModulePreview *>(preview.get())->openSamplesButton();
    EXPECT_EQ(open->title(), QStringLiteral("Open Samples"));
    EXPECT_EQ(open->toolTip(),
              QStringLiteral("The module's own instrument samples, like a folder (→)"));
    // Tab goes as the preview shows: Open Samples, then SAVE A COPY… under it.
    const QList<QWidget *> stops = KeyboardFocus::tabStops(*preview);
    // Looked up by widget, as its place among the stops depends on what else in the preview takes
    // the focus.
    const qsizetype save = stops.indexOf(preview->saveACopyRow()->saveButton());
    // A missing button gives -1, and then the comparison below would mean nothing.
    ASSERT_GE(save, 0);
    EXPECT_EQ(stops.indexOf(open), save - 1);
    // The stops found out of screen order are joined into one text, so a failure prints them; an
    // empty text means there are none.
    EXPECT_EQ(test::againstTheScreen(stops).join(u'\n'), QString());

    QTest::mouseClick(open, Qt::LeftButton, {}, open->rect().center());
    // An ASSERT, because last() must not be called on an empty path.
    ASSERT_FALSE(session.path().isEmpty());
    EXPECT_EQ(session.path().last().url, tones);
    // Entering the module must not reload or clear the preview, so the facts loaded before the
    // click are still there.
    EXPECT_EQ(preview->factValue(QStringLiteral("Channels")), QStringLiteral("4"));
    EXPECT_EQ(preview->loadError(), std::nullopt);
    // Lets the work that the click may have started end before the session and the temporary tree
    // are destroyed.
    ASSERT_TRUE(waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
}

TEST_F(ChipPreviewTest, SaveACopyRowSavesThePreviewedFileAndOffersToRevealIt)
{
    const QString tune = rig.tree.writeFile(QStringLiteral("tunes/a.sid"), SidHeader{}.bytes());
    const QString copy = rig.tree.path(QStringLiteral("copies/kept.sid"));
    rig.tree.mkdir(QStringLiteral("copies"));
    settings.setBackupBaseDirPath(rig.tree.mkdir(QStringLiteral("Backups")));
    // Captured by reference in the chooser below, so the second click gets another answer without
    // a new chooser.
    QString destination = copy;
    // Stands in for the save dialog, so the clicks open no window that would wait for a user.
    session.saveACopy().setSaveChooser([&](const QString &) { return std::optional(destination); });
    const std::unique_ptr<ChipPreview> preview = show(tune, helperReaders());
    SaveACopyRow *row = preview->saveACopyRow();
    EXPECT_EQ(row->saveButton()->title(), QStringLiteral("SAVE A COPY…"));
    EXPECT_TRUE(row->revealButton()->isHidden());
    EXPECT_TRUE(row->errorLine()->isHidden());

    QTest::mouseClick(row->saveButton(), Qt::LeftButton, {}, row->saveButton()->rect().center());
    // The copy is made in the background, so its result is waited for and not checked straight
    // after the click.
    ASSERT_TRUE(waitUntil([&] { return session.saveACopy().lastCopyURL().has_value(); }));
    EXPECT_EQ(rig.tree.read(QStringLiteral("copies/kept.sid")), SidHeader{}.bytes());
    EXPECT_TRUE(row->revealButton()->isVisible());
    EXPECT_EQ(row->revealButton()->title(), QStringLiteral("Reveal kept.sid"));

    // Lies inside the folder set as the backup base, which the session must refuse.
    destination = rig.tree.path(QStringLiteral("Backups/inside.sid"));
    QTest::mouseClick(row->saveButton(), Qt::LeftButton, {}, row->saveButton()->rect().center());
    ASSERT_TRUE(waitUntil([&] { return session.saveACopy().copyError().has_value(); }));
    // The earlier copy still exists, but after a refusal the row shows the error in place of the
    // reveal button.
    EXPECT_TRUE(row->revealButton()->isHidden());
    EXPECT_TRUE(row->errorLine()->isVisible());
    EXPECT_EQ(row->errorLine()->text(), QStringLiteral("CHOOSE A FOLDER OUTSIDE YOUR BACKUPS"));
    ASSERT_TRUE(waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
}

// Return on SAVE A COPY…, a copy saved or refused: the keys come back to the button, also where
// the chooser left them on the preview's pane, which is named as the other previews' are.
TEST_F(ChipPreviewTest, SaveACopyGivesTheKeysBackToItsButton)
{
    namespace mods = test::modules;
    const QString tune =
        rig.tree.writeFile(QStringLiteral("tones.mod"), mods::modBytes(mods::toneSong(4)));
    rig.tree.mkdir(QStringLiteral("copies"));
    settings.setBackupBaseDirPath(rig.tree.mkdir(QStringLiteral("Backups")));
    const std::unique_ptr<ChipPreview> preview = show(tune, helperReaders());
    // The preview's own scroll area is a direct child; the option keeps a scroll area deeper
    // inside from being found instead.
    auto *pane = preview->findChild<QScrollArea *>({}, Qt::FindDirectChildrenOnly);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(pane)->text(QAccessible::Name), "Preview");
    QString destination;
    session.saveACopy().setSaveChooser([&](const QString &) {
        // Moves the focus away as a closing dialog could, so the button has to win it back and not
        // merely keep it.
        pane->setFocus(Qt::ActiveWindowFocusReason);
        return std::optional(destination);
    });
    // A widget has the keyboard focus only in the active window, so without this hasFocus() would
    // fail whatever the row does.
    QApplication::setActiveWindow(preview.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(preview.get(), test::kEventWaitMs));
    M8GhostButton *save = preview->saveACopyRow()->saveButton();
    // The first destination is accepted and the second, inside the backups, refused; the focus
    // must come back in both cases.
    for (const QString &to : {rig.tree.path(QStringLiteral("copies/kept.mod")),
                              rig.tree.path(QStringLiteral("Backups/inside.mod"))}) {
        SCOPED_TRACE(to.toStdString());
        destination = to;
        save->setFocus(Qt::TabFocusReason);
        QTest::keyClick(save, Qt::Key_Return);
        // Checked as soon as the key has been handled, and once more below when the copy is over,
        // since its end could also move the focus.
        EXPECT_TRUE(save->hasFocus())
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "nothing");
        ASSERT_TRUE(waitUntil([&] { return !session.saveACopy().isSavingCopy(); }));
        ASSERT_TRUE(waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(save->hasFocus());
    }
    // Left by the second destination, which shows that the loop did go through a refusal.
    EXPECT_EQ(session.saveACopy().copyError(),
              QStringLiteral("CHOOSE A FOLDER OUTSIDE YOUR BACKUPS"));
}

TEST(ChipPreviewTitleTest, KeepsToTwoLinesCutInTheMiddle)
{
    const QFont font = ChipPreviewTitle::titleFont();
    // The title font is monospaced, so this is room for about ten characters a line.
    const double width = QFontMetricsF(font).horizontalAdvance(QStringLiteral("MMMMMMMMMM"));
    EXPECT_EQ(ChipPreviewTitle::lines(QStringLiteral("Short"), font, width), QStringList{"Short"});
    // Fourteen characters do not fit in one line but do in two, so nothing has to be cut.
    EXPECT_EQ(ChipPreviewTitle::lines(QStringLiteral("Two words here"), font, width).size(), 2);
    // Too long for two lines: the first keeps the start of the title, and the second loses its
    // middle to an ellipsis so that the end stays readable.
    const QStringList cut = ChipPreviewTitle::lines(
        QStringLiteral("First line then a long tail that ends here"), font, width);
    ASSERT_EQ(cut.size(), 2);
    EXPECT_TRUE(cut[0].startsWith(QStringLiteral("First")));
    EXPECT_TRUE(cut[1].contains(u'…'));
    EXPECT_TRUE(cut[1].endsWith(QStringLiteral("here")));
    // The ellipsis counts towards the width too, so the cut line must still fit.
    EXPECT_LE(QFontMetricsF(font).horizontalAdvance(cut[1]), width);
}

} // namespace
} // namespace chippreview
} // namespace quillo

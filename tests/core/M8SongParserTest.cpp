/*
 * Feeds the song and instrument parser with binary files built by M8SongFixture, which writes
 * chosen bytes into a chosen record layout, and checks what is read back. Most tests follow one
 * path: set up slots, take the bytes with song() or instrument(), write them into a TestTree,
 * parse, then compare. Songs that can't be parsed give an absent result, while instrument files
 * throw an InstrumentError carrying a kind and a path. The last tests cover isM8Root,
 * folderAccessDenied and isPermissionDeniedError, which work on folders and errors instead of song
 * bytes.
 */
#include "core/M8SongParser.h"

#include "support/M8SongFixture.h"
#include "support/NoAccessOverride.h"
#include "support/TestTree.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace quillo {

using test::M8SongFixture;
using test::TestTree;
using Type = InstrumentInfo::InstrumentType;
using InstrumentError = M8SongParser::InstrumentError;

namespace {

// Returns the path to hand to the parser. Calls that leave out the name share one file, so a test
// that needs several songs at once has to name them.
QString writeSong(TestTree &tree, const QByteArray &bytes, const QString &name = "Songs/S.m8s")
{
    return tree.writeFile(name, bytes);
}

// Bytes this thread has asked the kernel to read so far (all read-like calls).
std::optional<qint64> bytesReadByThisThread()
{
    // The file consists of lines such as "rchar: 1234", read here as pairs of key and value. If it
    // can't be opened or has no such key, the loop ends and the caller gets no value instead of a
    // misleading 0.
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    qint64 value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return std::nullopt;
}

} // namespace

TEST(M8SongParserTest, LayoutBytesChooseRecordSizeAndCompleteLength)
{
    struct Case {
        const char *name;
        std::uint8_t low, high;
        int recordSize;
        qint64 completeSize;
    };
    // The shorter 207-byte record goes with a high byte of 1 and a low byte of 0x00 or 0x3F; 0x40
    // already switches to 215. The two complete sizes differ by 107966 - 106942 = 1024 bytes,
    // which is 8 bytes for each of the 128 slots.
    const Case cases[] = {
        {"L 0x3F H 1", 0x3F, 1, 207, 106942}, {"L 0x00 H 1", 0x00, 1, 207, 106942},
        {"L 0x40 H 1", 0x40, 1, 215, 107966}, {"L 0x3F H 0", 0x3F, 0, 215, 107966},
        {"L 0x3F H 2", 0x3F, 2, 215, 107966}, {"L 0xFF H 0xFF", 0xFF, 0xFF, 215, 107966},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestTree tree;
        M8SongFixture song(c.low, c.high);
        // The fixture's own figures are checked first, so a wrong layout in the fixture isn't
        // mistaken for a parser error.
        ASSERT_EQ(song.recordSize(), c.recordSize);
        ASSERT_EQ(song.completeSize(), c.completeSize);
        // The first and last slots are used because a wrong record size shifts slot 127 by 127
        // times the error, while slot 0 would still be read correctly.
        song.setSampler(0, "KICK", "/Samples/kick.wav").setSampler(127, "LAST", "Samples/z.wav");

        const QByteArray bytes = song.song();
        ASSERT_EQ(bytes.size(), c.completeSize);
        const auto full = M8SongParser::songMetadata(writeSong(tree, bytes));
        ASSERT_TRUE(full.has_value());
        EXPECT_EQ(full->samplePaths, QStringList({"/Samples/kick.wav", "Samples/z.wav"}));

        // A single missing byte at the end makes the whole song unreadable, even though the
        // instrument that follows the start of the table is intact.
        const QString cut = writeSong(tree, bytes.left(c.completeSize - 1), "Songs/cut.m8s");
        EXPECT_FALSE(M8SongParser::songMetadata(cut).has_value());
        EXPECT_TRUE(M8SongParser::samplePaths(cut).isEmpty());
    }
}

TEST(M8SongParserTest, TempoOutsideTwentyToThreeHundredIsDroppedAlone)
{
    // The field holds tenths, so 1205 means 120.5. Both limits are included: 200 gives 20.0 and
    // 3000 gives 300.0, while 199 and 3001 give no tempo.
    const std::pair<std::uint16_t, std::optional<double>> cases[] = {
        {200, 20.0},   {199, std::nullopt}, {3000, 300.0},          {3001, std::nullopt},
        {1205, 120.5}, {0, std::nullopt},   {0xFFFF, std::nullopt},
    };
    TestTree tree;
    for (const auto &[field, tempo] : cases) {
        SCOPED_TRACE(field);
        M8SongFixture song;
        // The instrument shows that a rejected tempo leaves the rest of the song usable.
        song.setTempoField(field).setInstrument(4, 0, "LEAD");
        const auto metadata = M8SongParser::songMetadata(writeSong(tree, song.song()));
        ASSERT_TRUE(metadata.has_value());
        EXPECT_EQ(metadata->tempo, tempo);
        ASSERT_EQ(metadata->instruments.size(), 1);
        EXPECT_EQ(metadata->instruments[0].name, "LEAD");
    }
}

TEST(M8SongParserTest, InstrumentsKeepSlotTypeAndNameAndSkipEmptySlots)
{
    // Names may fill their 12 bytes without a terminator, and trailing spaces belong to the name.
    // Slot 20 has an unknown type with text in its path field, so a parser that read paths without
    // looking at the type would report Samples/stray.wav.
    M8SongFixture song(0x3F, 1);
    song.setInstrument(0, 0, "LEAD")
        .setInstrument(3, 1, "FM BELL     ") // trailing spaces fill all 12 bytes
        .setSampler(7, "KICK", "Samples/kick.wav")
        .setInstrument(9, 3, "EXT")
        .setInstrument(10, 4, QByteArray("B\xC3\xA4ss"))
        .setInstrument(20, 7, "ODD")
        .setRecordBytes(20, song.pathOffset(), "Samples/stray.wav")
        .setInstrument(30, 254, "ABCDEFGHIJKL") // 12 bytes, no terminator
        .setInstrument(31, 2, QByteArray("\xFF\xFEname"))
        .setInstrument(40, 0, QByteArray("\xC0\xAF"))     // overlong "/"
        .setInstrument(41, 0, QByteArray("\xED\xA0\x80")) // a lone surrogate
        .setInstrument(42, 0, QByteArray("AB\xC3"))       // cut in a character
        .setInstrument(127, 1, "");
    TestTree tree;
    const auto metadata = M8SongParser::songMetadata(writeSong(tree, song.song()));
    ASSERT_TRUE(metadata.has_value());

    struct Expected {
        int index;
        Type type;
        QString name;
        std::optional<QString> samplePath;
    };
    // Slots left untouched don't appear, so positions in this list differ from slot numbers and
    // the index has to be checked by itself. A name that isn't valid UTF-8 becomes empty, but its
    // slot stays. Types 7 and 254 are unknown instruments, not empty slots.
    const QList<Expected> expected = {
        {0, Type::macrosyn, "LEAD", {}},
        {3, Type::fm, "FM BELL     ", {}},
        {7, Type::sampler, "KICK", "Samples/kick.wav"},
        {9, Type::midi, "EXT", {}},
        {10, Type::wavsynth, QString::fromUtf8("B\xC3\xA4ss"), {}},
        {20, Type::unknown, "ODD", {}},
        {30, Type::unknown, "ABCDEFGHIJKL", {}},
        {31, Type::sampler, "", {}}, // invalid UTF-8 name, empty path
        {40, Type::macrosyn, "", {}},
        {41, Type::macrosyn, "", {}},
        {42, Type::macrosyn, "", {}},
        {127, Type::fm, "", {}},
    };
    // An assertion, because the loop below indexes the parsed list by the length of the expected
    // one.
    ASSERT_EQ(metadata->instruments.size(), expected.size());
    // Gathering the ids in a set exposes repeats: if two instruments shared an id, the set would
    // end up smaller than the list.
    QSet<QUuid> ids;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const InstrumentInfo &info = metadata->instruments[i];
        SCOPED_TRACE(expected[i].index);
        EXPECT_EQ(info.index, expected[i].index);
        EXPECT_EQ(info.type, expected[i].type);
        EXPECT_EQ(info.name, expected[i].name);
        EXPECT_EQ(info.samplePath, expected[i].samplePath);
        EXPECT_FALSE(info.id.isNull());
        ids.insert(info.id);
    }
    EXPECT_EQ(ids.size(), expected.size());
    EXPECT_EQ(metadata->samplePaths, QStringList{"Samples/kick.wav"});
}

TEST(M8SongParserTest, SamplePathsAreDecodedDistinctAndInScalarOrder)
{
    const QByteArray full128(128, 'p');
    const QByteArray nfc = "Samples/\xC3\xA9t\xC3\xA9.wav";   // é precomposed
    const QByteArray nfd = "Samples/e\xCC\x81te\xCC\x81.wav"; // e + combining acute
    M8SongFixture song;
    // Slots 0 and 2 repeat one path, and slots 3 and 4 spell the same name in decomposed and
    // composed form. The last path holds a zero byte; its length of 9 is passed explicitly because
    // a plain C string would end there. Reading stops at that zero, so the path is "a" and the
    // text after it is ignored.
    song.setSampler(0, "A", "b.wav")
        .setSampler(1, "B", "B.wav")
        .setSampler(2, "C", "b.wav")
        .setSampler(3, "D", nfd)
        .setSampler(4, "E", nfc)
        .setSampler(5, "F", "\xE9")                         // not UTF-8: Latin-1
        .setSampler(6, "G", full128)                        // no terminator
        .setSampler(7, "H", "Samples/\xF0\x9F\x8E\xB9.wav") // outside the BMP
        .setSampler(8, "I", "Samples/\xEF\xBC\xA1.wav")     // U+FF21, sorts before it
        .setSampler(9, "J", QByteArray("a\0../../x", 9));
    TestTree tree;
    const QString path = writeSong(tree, song.song());
    const auto metadata = M8SongParser::songMetadata(path);
    ASSERT_TRUE(metadata.has_value());

    // Order goes by code point, so capitals come before small letters and U+FF21 before U+1F3B9.
    // The lone byte 0xE9 isn't valid UTF-8, is read as Latin-1 é and sorts last.
    const QStringList expected = {
        "B.wav",
        QString::fromUtf8(nfd), // the first of the equivalent spellings stays
        QString::fromUtf8("Samples/\xEF\xBC\xA1.wav"),
        QString::fromUtf8("Samples/\xF0\x9F\x8E\xB9.wav"),
        "a",
        "b.wav",
        QString::fromLatin1(full128),
        QString(QChar(0xE9)),
    };
    EXPECT_EQ(metadata->samplePaths, expected);
    EXPECT_EQ(M8SongParser::samplePaths(path), expected);
    // Each slot keeps its own spelling, duplicates included.
    EXPECT_EQ(metadata->instruments[2].samplePath, "b.wav");
    // Merging equivalent spellings affects only the combined list. Slot 4 still reports the
    // composed form, although the list kept the decomposed one from slot 3.
    EXPECT_EQ(metadata->instruments[4].samplePath, QString::fromUtf8(nfc));

    // A full table: paths in falling order, and equivalent spellings in both orders far apart.
    M8SongFixture many;
    QStringList kits;
    // Slot 0 gets kit139 and slot 39 gets kit100, the reverse of the sorted result, and prepending
    // builds the expected list in rising order. Three digits throughout keep text order equal to
    // number order.
    for (int slot = 0; slot < 40; ++slot) {
        const QByteArray kit = "kit" + QByteArray::number(139 - slot) + ".wav";
        many.setSampler(slot, "K", kit);
        kits.prepend(QString::fromLatin1(kit));
    }
    // The lower slot decides which spelling stays: here the composed one in slot 50, and on the
    // next line the decomposed one in slot 60.
    many.setSampler(50, "E", nfc).setSampler(90, "E", nfd);
    many.setSampler(60, "U", "u\xCC\x88.wav").setSampler(100, "U", "\xC3\xBC.wav");
    // Repeats the path already held by slot 19 (139 - 19 = 120), so it must not add an entry.
    many.setSampler(70, "K", "kit120.wav");
    const QString manyPath = writeSong(tree, many.song(), "Songs/MANY.m8s");
    const QStringList manyExpected = QStringList{QString::fromUtf8(nfc)} + kits +
                                     QStringList{QString::fromUtf8("u\xCC\x88.wav")};
    EXPECT_EQ(M8SongParser::songMetadata(manyPath)->samplePaths, manyExpected);
    EXPECT_EQ(M8SongParser::samplePaths(manyPath), manyExpected);
}

TEST(M8SongParserTest, SampleReferencesLeavingTheCardAreDropped)
{
    // Parts of a path are judged whole: "a..b" is an ordinary name, while "..", "." and a ".."
    // padded with spaces cause a rejection. A backslash doesn't hide the step up in "..\\x". One
    // leading slash is accepted, but two are not, and neither is a slash alone.
    const std::pair<QByteArray, bool> cases[] = {
        {"/Samples/kick.wav", true},
        {"/abs", true}, // a leading "/" stands for the card root
        {"Samples/a..b/x.wav", true},
        {"../x", false},
        {"Samples/../../x", false},
        {"Samples//b.wav", true}, // doubled and trailing slashes stay on the card
        {"//etc/passwd", false},
        {"/", false},
        {"Samples/", true},
        {"./x", false},
        {"..\\x", false},
        {"Samples/ .. /x", false},
        {"..", false},
    };
    for (const auto &[raw, kept] : cases) {
        SCOPED_TRACE(raw.toStdString());
        M8SongFixture song;
        song.setSampler(0, "S", raw).setSampler(1, "OK", "Samples/ok.wav");
        TestTree tree;
        const QString path = writeSong(tree, song.song());
        const auto metadata = M8SongParser::songMetadata(path);
        ASSERT_TRUE(metadata.has_value());
        ASSERT_EQ(metadata->instruments.size(), 2);
        // Each accepted path in the table sorts before Samples/ok.wav, so it can simply be put
        // first. A new case that sorts later would need a different expected order.
        const QStringList expected = kept ? QStringList{QString::fromUtf8(raw), "Samples/ok.wav"}
                                          : QStringList{"Samples/ok.wav"};
        EXPECT_EQ(metadata->samplePaths, expected);
        EXPECT_EQ(metadata->rejectedSamplePaths,
                  kept ? QStringList() : QStringList{QString::fromUtf8(raw)});
        QStringList rejected;
        EXPECT_EQ(M8SongParser::samplePaths(path, &rejected), expected);
        EXPECT_EQ(rejected, metadata->rejectedSamplePaths);
        // The instrument with a rejected path stays in the list and only loses its path. The
        // rejected text is reported separately, both in the metadata and through the optional
        // pointer argument.
        EXPECT_EQ(metadata->instruments[0].samplePath.has_value(), kept);

        const QString instrument = tree.writeFile("Instruments/S.m8i", song.instrument(0));
        // In an instrument file, a path that leaves the card gives an empty result; it doesn't
        // throw.
        EXPECT_EQ(M8SongParser::readInstrument(instrument).has_value(), kept);
    }
}

TEST(M8SongParserTest, UnreadableForeignAndTruncatedFilesGiveNothing)
{
    const QByteArray valid = M8SongFixture().setSampler(0, "K", "k.wav").song();
    QByteArray garbage(200000, Qt::Uninitialized);
    // The fixed seed produces the same bytes on each run, so a failure can be repeated. The 200000
    // bytes exceed a complete song, which means that length alone can't reject them.
    QRandomGenerator rng(42);
    for (char &c : garbage)
        c = static_cast<char>(rng.bounded(256));
    QByteArray wrongCase = valid;
    // Byte 8 belongs to the magic and is compared with case; byte 9, changed below, has to be
    // zero.
    wrongCase[8] = 'n';
    QByteArray noZero = valid;
    noZero[9] = ' ';

    TestTree tree;
    const std::pair<const char *, QString> cases[] = {
        {"missing", tree.path("Songs/none.m8s")},
        {"folder", tree.mkdir("Songs/dir.m8s")},
        {"empty", writeSong(tree, {}, "Songs/empty.m8s")},
        {"13 bytes", writeSong(tree, valid.left(13), "Songs/13.m8s")},
        {"header only", writeSong(tree, valid.left(14), "Songs/14.m8s")},
        {"cut in the table", writeSong(tree, valid.left(90000), "Songs/cut.m8s")},
        {"garbage", writeSong(tree, garbage, "Songs/garbage.m8s")},
        {"wrong magic", writeSong(tree, wrongCase, "Songs/magic.m8s")},
        {"byte 9 not zero", writeSong(tree, noZero, "Songs/nine.m8s")},
    };
    for (const auto &[name, path] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(M8SongParser::songMetadata(path).has_value());
        EXPECT_TRUE(M8SongParser::samplePaths(path).isEmpty());
    }

    // A FIFO with a song's name is not waited on.
    const QString fifo = tree.path("Songs/pipe.m8s");
    // Opening a FIFO for reading normally blocks until a writer appears. None does here, so a
    // parser that opened it like a regular file would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(M8SongParser::songMetadata(fifo).has_value());
    EXPECT_THROW(M8SongParser::readInstrument(fifo), InstrumentError);
}

TEST(M8SongParserTest, HugeFileWithSongNameIsReadOnlyAsFarAsNeeded)
{
    TestTree tree;
    const QString path =
        writeSong(tree, M8SongFixture().setTempo(128).setSampler(3, "K", "k.wav").song());
    constexpr qint64 kOneGiB = qint64(1) << 30;
    // Growing the file this way leaves a hole, so the test has a 1 GiB file without writing that
    // much. The song at its start stays complete.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), kOneGiB), 0); // sparse tail

    const std::optional<qint64> before = bytesReadByThisThread();
    const auto metadata = M8SongParser::songMetadata(path);
    const QStringList paths = M8SongParser::samplePaths(path);
    const std::optional<qint64> after = bytesReadByThisThread();

    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(metadata->tempo, 128.0);
    EXPECT_EQ(paths, QStringList{"k.wav"});
    // The skip comes after the checks on the parsed values, so those still run where the kernel
    // offers no counter.
    if (!before || !after)
        GTEST_SKIP() << "no per-thread I/O accounting on this kernel";
    // Each of the two calls may read about one song, and 107966 is the complete size with 215-byte
    // records. The difference also includes the few bytes of the first counter reading.
    EXPECT_LT(*after - *before, 2 * 107966);
}

TEST(M8SongParserTest, InstrumentFileGivesSamplerPathOrTypedError)
{
    using Kind = InstrumentError::Kind;
    // With both members empty, the file is a readable instrument that has no sample path to offer,
    // which is different from an error.
    struct Outcome {
        std::optional<QString> path;
        std::optional<Kind> error;
    };
    M8SongFixture wide;            // path at byte 14 + 87
    M8SongFixture narrow(0x3F, 1); // path at byte 14 + 79
    // Slot 1 has text in its path field but isn't a sampler, so its file must give no path. Slot 2
    // is a sampler whose path is empty.
    wide.setSampler(0, "K", "Samples/kick.wav")
        .setInstrument(1, 0, "SYN", "x")
        .setSampler(2, "E", "");
    narrow.setSampler(0, "K", "Samples/narrow.wav");
    const QByteArray sampler = wide.instrument(0);

    TestTree tree;
    // A path cut off by the end of the file is used as far as it goes: 7 bytes after offset 14 +
    // 87 give "Samples". With no path byte at all the file is unreadable. Nine bytes are too few
    // to hold the magic and the zero after it, so that file isn't recognised as an instrument,
    // whereas 14 bytes are recognised but lack the type byte.
    const std::tuple<const char *, QString, Outcome> cases[] = {
        {"sampler", tree.writeFile("a.m8i", sampler), {"Samples/kick.wav", {}}},
        {"207-byte layout",
         tree.writeFile("b.m8i", narrow.instrument(0)),
         {"Samples/narrow.wav", {}}},
        {"not a sampler", tree.writeFile("c.m8i", wide.instrument(1)), {}},
        {"empty path", tree.writeFile("d.m8i", wide.instrument(2)), {}},
        {"path cut by the end",
         tree.writeFile("e.m8i", sampler.left(14 + 87 + 7)),
         {"Samples", {}}},
        {"ends where the path starts",
         tree.writeFile("f.m8i", sampler.left(14 + 87)),
         {{}, Kind::unreadable}},
        {"14 bytes", tree.writeFile("g.m8i", sampler.left(14)), {{}, Kind::unreadable}},
        {"type byte only", tree.writeFile("h.m8i", sampler.left(15)), {{}, Kind::unreadable}},
        {"9 bytes", tree.writeFile("i.m8i", sampler.left(9)), {{}, Kind::notAnInstrument}},
        {"foreign", tree.writeFile("j.m8i", QByteArray(300, 'x')), {{}, Kind::notAnInstrument}},
        {"missing", tree.path("none.m8i"), {{}, Kind::unreadable}},
        {"folder", tree.mkdir("dir.m8i"), {{}, Kind::unreadable}},
    };
    for (const auto &[name, path, outcome] : cases) {
        SCOPED_TRACE(name);
        try {
            EXPECT_EQ(M8SongParser::readInstrument(path), outcome.path);
            // Reached only when nothing was thrown, so it catches a missing error. An unexpected
            // error fails in the handler, where its kind is compared with an absent value.
            EXPECT_FALSE(outcome.error.has_value()) << "no error thrown";
        } catch (const InstrumentError &error) {
            EXPECT_EQ(error.kind(), outcome.error);
            EXPECT_EQ(error.path(), path);
        }
    }
}

TEST(M8SongParserTest, InstrumentTypeRawValuesRoundTrip)
{
    for (Type type :
         {Type::macrosyn, Type::fm, Type::sampler, Type::midi, Type::wavsynth, Type::unknown})
        EXPECT_EQ(InstrumentInfo::typeFromRawValue(InstrumentInfo::rawValue(type)), type);
    EXPECT_EQ(InstrumentInfo::rawValue(Type::wavsynth), "WAVSYNTH");
    // Raw values are matched with case, and text that matches none gives no type; it doesn't fall
    // back to unknown.
    EXPECT_FALSE(InstrumentInfo::typeFromRawValue("sampler").has_value());
    EXPECT_FALSE(InstrumentInfo::typeFromRawValue("").has_value());

    // Every type byte: 0 to 4 name their type, 0xFF an empty slot, the rest are unknown.
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        // The expected value below is made by casting the byte, which works only while the first
        // five enumerators have the values 0 to 4 in this order.
        const std::optional<Type> type = InstrumentInfo::typeFromByte(std::uint8_t(byte));
        if (byte == 0xFF)
            EXPECT_FALSE(type.has_value());
        else
            EXPECT_EQ(type, byte < 5 ? Type(byte) : Type::unknown);
    }
}

TEST(M8SongParserTest, M8RootNeedsSongsAndInstrumentsFolders)
{
    TestTree tree;
    tree.mkdir("card/Songs");
    tree.mkdir("card/Instruments");
    // A regular file named Songs must not pass for the folder, so checking that the name exists
    // isn't enough.
    tree.writeFile("fileSongs/Songs", "not a folder");
    tree.mkdir("fileSongs/Instruments");
    tree.mkdir("onlySongs/Songs");
    tree.mkdir("target/Songs");
    // A link that leads to a folder does count, unlike in the card scan, which ignores links.
    tree.symlink(tree.path("target/Songs"), "linked/Songs");
    tree.mkdir("linked/Instruments");

    EXPECT_TRUE(isM8Root(tree.path("card")));
    EXPECT_TRUE(isM8Root(tree.path("linked")));
    EXPECT_FALSE(isM8Root(tree.path("fileSongs")));
    EXPECT_FALSE(isM8Root(tree.path("onlySongs")));
    EXPECT_FALSE(isM8Root(tree.path("missing")));
}

TEST(M8SongParserTest, FolderAccessDeniedOnlyForPermissionFailures)
{
    TestTree tree;
    const QString open = tree.mkdir("open");
    const QString closed = tree.mkdir("closed");
    const QString file = tree.writeFile("file", "x");
    ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), 0), 0);

    EXPECT_FALSE(folderAccessDenied(open));
    // A missing folder or a regular file can't be listed either, but the cause isn't a lack of
    // permission, so the answer is false.
    EXPECT_FALSE(folderAccessDenied(tree.path("missing")));
    EXPECT_FALSE(folderAccessDenied(file));
    {
        test::NoAccessOverride asPlainUser;
        EXPECT_TRUE(folderAccessDenied(closed));
        EXPECT_FALSE(folderAccessDenied(open));
    }
    ::chmod(QFile::encodeName(closed).constData(), 0700);
}

TEST(M8SongParserTest, PermissionDenialIsFoundThroughNestedErrors)
{
    // Throws the inner error, wraps it while it is being handled and returns the wrapped error as
    // a pointer. The order matters, since throw_with_nested captures the exception currently being
    // handled. The inner pointer must not be null, because rethrowing a null one is undefined.
    const auto nest = [](std::exception_ptr inner, auto outer) {
        try {
            try {
                std::rethrow_exception(inner);
            } catch (...) {
                std::throw_with_nested(outer);
            }
        } catch (...) {
            return std::current_exception();
        }
    };
    const auto ptr = [](auto e) { return std::make_exception_ptr(e); };
    // The codes come from both the generic and the system category, so a check tied to one
    // category would miss some of them.
    const std::system_error eacces(EACCES, std::generic_category());
    const std::system_error eperm(EPERM, std::system_category());
    const std::system_error enoent(ENOENT, std::generic_category());
    const std::filesystem::filesystem_error fsDenied(
        "mkdir", std::make_error_code(std::errc::permission_denied));
    const std::runtime_error plain("x");

    // The search has to continue past an outer error that has a code of its own: ENOENT around
    // EACCES still counts as denied. A thrown int and a null pointer carry no code and must give
    // false without failing.
    const std::pair<const char *, std::exception_ptr> cases[] = {
        {"EACCES", ptr(eacces)},
        {"EPERM", ptr(eperm)},
        {"filesystem error", ptr(fsDenied)},
        {"wrapped EACCES", nest(ptr(eacces), plain)},
        {"twice wrapped", nest(nest(ptr(eperm), plain), std::logic_error("y"))},
        {"ENOENT", ptr(enoent)},
        {"ENOENT over EACCES", nest(ptr(eacces), enoent)},
        {"plain error", ptr(plain)},
        {"wrapped ENOENT", nest(ptr(enoent), plain)},
        {"not an exception class", ptr(13)},
        {"none", nullptr},
    };
    // Lists by name the cases expected to be true. Names must match the table exactly, as a
    // mistyped one would silently change the expectation to false.
    const QSet<QString> denied = {"EACCES",         "EPERM",         "filesystem error",
                                  "wrapped EACCES", "twice wrapped", "ENOENT over EACCES"};
    for (const auto &[name, error] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(isPermissionDeniedError(error), denied.contains(name));
    }
    EXPECT_TRUE(isPermissionDeniedError(std::error_code(EACCES, std::system_category())));
    EXPECT_FALSE(isPermissionDeniedError(std::error_code(ENOENT, std::generic_category())));
}

} // namespace quillo

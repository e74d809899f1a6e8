/*
 * Checks the writing and reading of cue points, loops and tempo in WAV files against byte layouts
 * built by hand. Small builders put together RIFF chunks, a test writes them to a temporary tree,
 * calls the code, and compares the resulting bytes or the parsed values. For written files
 * libsndfile gives a second opinion, reading the audio, cue points and loop independently. Inode
 * numbers tell an in-place write from a replaced file. Loop ends are inclusive in the chunks but
 * one past the end in libsndfile, so the comparisons convert between them.
 */
#include "samples/WavCueChunk.h"

#include "support/SoundFiles.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <sndfile.h>
#include <unistd.h>

namespace quillo {
namespace {

using WavCueChunk::Error;

// Byte-by-byte builders of the RIFF layouts.
QByteArray le32(quint32 value)
{
    // The lowest byte goes first: 0x12345678 becomes 78 56 34 12. Building by shifts keeps the
    // result independent of the machine's own byte order.
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(static_cast<char>((value >> shift) & 0xFF));
    return bytes;
}

QByteArray le16(quint16 value)
{
    // In little-endian order the low 16 bits are the first two bytes.
    return le32(value).left(2);
}

// A chunk; an odd body gets `pad` after it, or nothing when `pad` is -1.
QByteArray chunk(const char *id, const QByteArray &body, int pad = 0)
{
    // The size field counts the body alone, without the pad byte: a 3-byte body is stored with
    // size 3 and takes 12 bytes of the file. The id must have four characters, hence the trailing
    // space in "fmt " and "cue ".
    QByteArray bytes = QByteArray(id, 4) + le32(static_cast<quint32>(body.size())) + body;
    if (body.size() % 2 == 1 && pad >= 0)
        bytes.append(static_cast<char>(pad));
    return bytes;
}

QByteArray wav(const QByteArray &chunks)
{
    // The RIFF size also covers the four bytes of "WAVE" but not the eight bytes before them.
    return "RIFF" + le32(static_cast<quint32>(chunks.size() + 4)) + "WAVE" + chunks;
}

QByteArray fmt(quint16 tag = 1, quint16 channels = 2, quint32 rate = 44100, quint16 bits = 16)
{
    // The last three fields follow from the others: for the defaults, 44100 * 2 * 16 / 8 = 176400
    // bytes a second, 4 bytes a frame and 16 bits a sample. The body is 16 bytes, the whole chunk
    // 24.
    return chunk("fmt ", le16(tag) + le16(channels) + le32(rate) +
                             le32(rate * channels * bits / 8) + le16(channels * bits / 8) +
                             le16(bits));
}

QByteArray data(int bytes)
{
    // Bytes run 1, 8, 15 and so on, so audio that was shifted or cut would not compare equal.
    QByteArray body;
    for (int i = 0; i < bytes; ++i)
        body.append(static_cast<char>(i * 7 + 1));
    return chunk("data", body);
}

QByteArray cue(const std::vector<quint32> &points)
{
    // The body is a 4-byte count and 24 bytes per point. Ids start at 1 and the frame position
    // stands in two fields of each record, the second and the last.
    QByteArray body = le32(static_cast<quint32>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        body += le32(static_cast<quint32>(i + 1)) + le32(points[i]) + "data" + le32(0) + le32(0) +
                le32(points[i]);
    return chunk("cue ", body);
}

QByteArray smpl(quint32 period, quint32 loops, quint32 type, quint32 start, quint32 end)
{
    // Fifteen fields make a 60-byte body: nine of header and six for one loop. The loop record is
    // present even when `loops` is 0, which lets a test check that the count is obeyed rather than
    // the bytes that follow.
    QByteArray body;
    for (const quint32 field :
         {0u, 0u, period, 60u, 0u, 0u, 0u, loops, 0u, 0u, type, start, end, 0u, 0u})
        body += le32(field);
    return chunk("smpl", body);
}

QByteArray acid(quint32 flags, quint16 denominator, quint16 numerator, float tempo)
{
    // The tempo is stored as the raw bits of a float, copied so that a NaN can be written as well.
    // The denominator comes before the numerator, and the body is 24 bytes long.
    quint32 bits = 0;
    std::memcpy(&bits, &tempo, 4);
    return chunk("acid", le32(flags) + QByteArray(12, '\0') + le16(denominator) + le16(numerator) +
                             le32(bits));
}

// A file rewritten through a temporary file and a rename gets a new inode, while one written in
// place keeps its own.
ino_t inode(const QString &path)
{
    struct stat status {
    };
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    return status.st_ino;
}

// Only the module's own Error is caught. A call that succeeds gives "no error", so a missing
// failure shows up as a text mismatch.
QString errorText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Error &error) {
        return error.text();
    }
    return QStringLiteral("no error");
}

// What libsndfile makes of a file: its samples as integers, its cue points and first loop.
struct Decoded {
    std::vector<int> samples;
    std::vector<std::uint32_t> cues;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> loop;
    friend bool operator==(const Decoded &, const Decoded &) = default;
};

// Returns nothing when libsndfile cannot open the file, so the caller can tell an unsupported
// format from an empty one.
std::optional<Decoded> decode(const QString &path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr)
        return std::nullopt;
    Decoded decoded;
    // sf_readf_int counts in frames, so the buffer needs frames times channels entries.
    decoded.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_int(file, decoded.samples.data(), info.frames);
    SF_CUES cues{};
    if (sf_command(file, SFC_GET_CUE, &cues, sizeof cues) == SF_TRUE) {
        for (std::uint32_t i = 0; i < cues.cue_count; ++i)
            decoded.cues.push_back(cues.cue_points[i].sample_offset);
    }
    SF_INSTRUMENT instrument{};
    if (sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE &&
        instrument.loop_count > 0)
        decoded.loop = {instrument.loops[0].start, instrument.loops[0].end};
    sf_close(file);
    return decoded;
}

TEST(WavCueChunkTest, WritesReplaceTheChunksInPlaceOrThroughATemporaryFile)
{
    using Sampler = std::optional<WavCueChunk::SamplerInfo>;
    // Without a loop the sampler chunk is to loop over the whole sound, frames 0 to 999 for a
    // frameCount of 1000. The period is in nanoseconds and rounded to nearest: 1e9 / 44100 =
    // 22675.7 gives 22676, and 1e9 / 48000 = 20833.3 gives 20833.
    const Sampler whole = WavCueChunk::SamplerInfo{44100, 1000, std::nullopt};
    const Sampler looped = WavCueChunk::SamplerInfo{48000, 1000, {{100, 899}}};
    struct Case {
        const char *name;
        QByteArray file;
        std::vector<std::uint64_t> points;
        Sampler sampler;
        bool inPlace;
        QByteArray expected;
    };
    // In place is expected only where the new chunks can simply follow what is there, at most
    // after a missing pad byte. Old cue or smpl chunks, a non-zero pad and stray bytes at the end
    // have to be taken out or changed, which calls for a rewrite. New chunks go last, cue before
    // smpl, and points come out sorted without repeats.
    const Case cases[] = {
        {"plain file",
         wav(fmt() + data(8)),
         {300},
         whole,
         true,
         wav(fmt() + data(8) + cue({300}) + smpl(22676, 1, 0, 0, 999))},
        {"odd last chunk without pad",
         wav(fmt() + chunk("data", "abc", -1)),
         {100},
         {},
         true,
         wav(fmt() + chunk("data", "abc") + cue({100}))},
        {"non-zero pad byte",
         wav(fmt() + chunk("LIST", "odd", 0x7F) + data(4)),
         {1},
         {},
         false,
         wav(fmt() + chunk("LIST", "odd") + data(4) + cue({1}))},
        {"three stray bytes",
         wav(fmt() + data(4)) + "xyz",
         {1},
         {},
         false,
         wav(fmt() + data(4) + cue({1}))},
        {"old smpl",
         wav(fmt() + smpl(1, 1, 0, 5, 6) + data(4)),
         {},
         looped,
         false,
         wav(fmt() + data(4) + smpl(20833, 1, 0, 100, 899))},
        {"old cue, nothing asked",
         wav(fmt() + cue({4, 8}) + data(4)),
         {},
         {},
         false,
         wav(fmt() + data(4))},
        {"repeated points",
         wav(fmt() + data(4)),
         {500, 100, 500},
         {},
         true,
         wav(fmt() + data(4) + cue({100, 500}))},
        {"no frames, no smpl",
         wav(fmt() + data(4)),
         {},
         WavCueChunk::SamplerInfo{44100, 0, std::nullopt},
         true,
         wav(fmt() + data(4))},
        {"extensible fmt of 40 bytes kept",
         wav(chunk("fmt ", QByteArray(40, '\1')) + data(2)),
         {7},
         {},
         true,
         wav(chunk("fmt ", QByteArray(40, '\1')) + data(2) + cue({7}))},
    };
    int decoded = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TestTree tree;
        const QString path = tree.writeFile(QStringLiteral("a.wav"), c.file);
        const ino_t before = inode(path);
        WavCueChunk::writeChunks(c.points, c.sampler, path);
        EXPECT_EQ(tree.read(QStringLiteral("a.wav")), c.expected);
        EXPECT_EQ(inode(path) == before, c.inPlace);
        // The count includes hidden files, so a temporary file left behind would fail here. It
        // must be taken before original.wav is written to the same folder.
        EXPECT_EQ(QDir(tree.root()).entryList(QDir::Files | QDir::Hidden).size(), 1);

        // libsndfile reads the same audio, the new cue points and the loop (one past its end).
        const QString originalPath = tree.writeFile(QStringLiteral("original.wav"), c.file);
        const std::optional<Decoded> original = decode(originalPath);
        if (!original)
            continue; // a format libsndfile does not take
        // The expectation starts from the audio of the untouched file, and only the cue points and
        // the loop are replaced. Old ones must be gone even when no new ones were asked for.
        std::optional<Decoded> expected = original;
        expected->cues.clear();
        for (const std::uint64_t point : std::set<std::uint64_t>(c.points.begin(), c.points.end()))
            expected->cues.push_back(static_cast<std::uint32_t>(point));
        expected->loop.reset();
        if (c.sampler && c.sampler->frameCount > 0) {
            // Both bounds are inclusive, and libsndfile reports the end one higher: a loop of 100
            // to 899 is expected as 100 to 900, the whole of 1000 frames as 0 to 1000.
            const auto last = c.sampler->loop ? c.sampler->loop->upper : c.sampler->frameCount - 1;
            const auto first = c.sampler->loop ? c.sampler->loop->lower : 0;
            expected->loop = {static_cast<std::uint32_t>(first),
                              static_cast<std::uint32_t>(last + 1)};
        }
        EXPECT_EQ(decode(path), expected);
        ++decoded;
    }
    // Nine cases run and at most two may be skipped, so the check through libsndfile cannot
    // quietly fall away.
    EXPECT_GE(decoded, 7);
}

TEST(WavCueChunkTest, AFileWithASecondLinkIsRewrittenAndTheOtherLinkKeepsItsBytes)
{
    test::TestTree tree;
    const QByteArray original = wav(fmt() + data(8));
    const QString path = tree.writeFile(QStringLiteral("a.wav"), original);
    const QString other = tree.path(QStringLiteral("b.wav"));
    // Both names now share one inode. An in-place write would change b.wav as well, so this plain
    // file, which could otherwise just be extended, has to be replaced.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    WavCueChunk::writeChunks({42}, {}, path);
    EXPECT_EQ(tree.read(QStringLiteral("a.wav")), wav(fmt() + data(8) + cue({42})));
    EXPECT_EQ(tree.read(QStringLiteral("b.wav")), original);
    struct stat status {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640U); // the rewritten file keeps its permissions
}

TEST(WavCueChunkTest, FailuresLeaveTheFileAsItWas)
{
    // The values are 0, 10, up to 1280, all different, one more than the limit allows.
    std::vector<std::uint64_t> distinct129;
    for (std::uint64_t i = 0; i < 129; ++i)
        distinct129.push_back(i * 10);
    struct Case {
        const char *name;
        QByteArray file;
        std::vector<std::uint64_t> points;
        QString text;
    };
    // The LIST case declares 5 bytes but holds 4, so its body is incomplete. That differs from the
    // accepted case of a complete odd body that merely lacks its pad byte.
    const Case cases[] = {
        {"129 points", wav(fmt() + data(4)), distinct129,
         "129 slice markers exceed the limit of 128"},
        {"chunk past the end",
         wav(fmt()) + "LIST" + le32(5) + "abcd",
         {1},
         "Malformed WAV file: chunk 'LIST' runs past the end of the file"},
        {"not RIFF",
         "RIFX" + le32(4) + "WAVE",
         {1},
         "Malformed WAV file: missing RIFF/WAVE header"},
        {"too short", "RIFF", {1}, "Malformed WAV file: missing RIFF/WAVE header"},
    };
    for (const Case &c : cases) {
        test::TestTree tree;
        const QString path = tree.writeFile(QStringLiteral("a.wav"), c.file);
        EXPECT_EQ(errorText([&] { WavCueChunk::writeChunks(c.points, {}, path); }), c.text)
            << c.name;
        // The bytes must be untouched after the error, so a failure has to be found before
        // anything is written.
        EXPECT_EQ(tree.read(QStringLiteral("a.wav")), c.file) << c.name;
    }

    // 200 positions holding 128 values are fine.
    test::TestTree tree;
    const QString path = tree.writeFile(QStringLiteral("a.wav"), wav(fmt() + data(4)));
    std::vector<std::uint64_t> repeated;
    // The values run from 0 to 381 in steps of 3, and the last 72 positions repeat earlier ones.
    // The limit of 128 therefore applies after repeats are dropped.
    for (std::uint64_t i = 0; i < 200; ++i)
        repeated.push_back((i % 128) * 3);
    WavCueChunk::writeChunks(repeated, {}, path);
    EXPECT_EQ(WavCueChunk::readMarkers(path).cuePoints.size(), 128U);
}

TEST(WavCueChunkTest, AWriteThatWouldPassFourGigabytesIsRefused)
{
    // A sparse file whose data chunk leaves room for fewer bytes than the new chunks need.
    test::TestTree tree;
    // With "WAVE" the RIFF size is 4,294,967,256, which leaves 39 bytes below the 32-bit maximum
    // of 4,294,967,295. A cue chunk with one point takes 8 + 4 + 24 = 36 bytes and fits; one with
    // two points takes 60 and does not.
    const quint32 dataSize = 0xFFFFFFFFu - 75; // even: kept chunks come to 4,294,967,252 bytes
    const QByteArray head = "RIFF" + le32(0xFFFFFFF0u) + "WAVE" + fmt() + "data" + le32(dataSize);
    const QString path = tree.writeFile(QStringLiteral("big.wav"), head);
    // Extending the file by truncate gives the data chunk its declared length without holding 4 GB
    // in memory.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), head.size() + dataSize), 0);
    const QString text = errorText([&] { WavCueChunk::writeChunks({1, 2}, {}, path); });
    EXPECT_EQ(text, "The file would pass the 4 GB a WAV file can hold");
    EXPECT_EQ(QFileInfo(path).size(), head.size() + dataSize);
    // One point still fits.
    WavCueChunk::writeChunks({1}, {}, path);
    // Eight bytes of chunk header, then the 4-byte count and one 24-byte point.
    EXPECT_EQ(QFileInfo(path).size(), head.size() + dataSize + 8 + 28);
}

TEST(WavCueChunkTest, ReadsLoopsFormatsMarkersAndTempo)
{
    using Loop = std::optional<WavCueChunk::FileLoop>;
    struct LoopCase {
        QByteArray file;
        Loop loop;
    };
    // Type 1 sets the last member of FileLoop, while types 0 and 2 leave it false. A start after
    // the end, a loop count of 0 and a body of 59 bytes, one short of a full loop record, count as
    // no loop and not as an error. Of two smpl chunks the first wins.
    const LoopCase loops[] = {
        {wav(fmt() + data(2)), std::nullopt},
        {wav(fmt() + smpl(0, 1, 0, 10, 99) + data(2)), WavCueChunk::FileLoop{10, 99, false}},
        {wav(fmt() + smpl(0, 1, 1, 10, 99)), WavCueChunk::FileLoop{10, 99, true}},
        {wav(fmt() + smpl(0, 1, 2, 10, 99)), WavCueChunk::FileLoop{10, 99, false}},
        {wav(fmt() + smpl(0, 1, 0, 100, 99)), std::nullopt},
        {wav(fmt() + smpl(0, 0, 0, 10, 99)), std::nullopt},
        {wav(fmt() + chunk("smpl", QByteArray(59, '\1'))), std::nullopt},
        {wav(fmt() + smpl(0, 1, 0, 1, 2) + smpl(0, 1, 0, 3, 4)),
         WavCueChunk::FileLoop{1, 2, false}},
    };
    for (std::size_t i = 0; i < std::size(loops); ++i) {
        test::TestTree tree;
        EXPECT_EQ(WavCueChunk::readLoop(tree.writeFile(QStringLiteral("a.wav"), loops[i].file)),
                  loops[i].loop)
            << i;
    }

    struct FormatCase {
        QByteArray file;
        bool isPCM;
        int channels, rate, bits;
        bool hasSampler, hasData;
    };
    // Dropping the 8-byte chunk header leaves 16 bytes; 2 + 2 + 4 + 2 + 14 more make the 40 of an
    // extensible format. The real format tag is then the two bytes at offset 24. The filler after
    // it shows that only the tag decides.
    QByteArray extensible = fmt().mid(8) + le16(22) + le16(16) + le32(3) +
                            QByteArray("\x01\x00", 2) + QByteArray(14, '\x11');
    extensible.replace(0, 2, le16(0xFFFE));
    // Tag 3 is floating point and so not PCM. In the last case the body is cut to 18 bytes, before
    // the inner tag, so it is not reported as PCM, though rate, channels and bits are still read.
    // A smpl chunk counts as present even without loops.
    const FormatCase formats[] = {
        {wav(fmt() + data(2)), true, 2, 44100, 16, false, true},
        {wav(fmt(3, 1, 48000, 32) + smpl(0, 0, 0, 0, 0)), false, 1, 48000, 32, true, false},
        {wav(chunk("fmt ", extensible) + data(2)), true, 2, 44100, 16, false, true},
        {wav(chunk("fmt ", extensible.left(18)) + data(2)), false, 2, 44100, 16, false, true},
    };
    ASSERT_EQ(extensible.size(), 40);
    for (std::size_t i = 0; i < std::size(formats); ++i) {
        const FormatCase &c = formats[i];
        test::TestTree tree;
        const WavCueChunk::FormatInfo info =
            WavCueChunk::readFormat(tree.writeFile(QStringLiteral("a.wav"), c.file));
        EXPECT_EQ(info, (WavCueChunk::FormatInfo{c.isPCM, c.channels, c.rate, c.bits, c.hasSampler,
                                                 c.hasData}))
            << i;
    }
    test::TestTree tree;
    EXPECT_EQ(errorText([&] {
                  WavCueChunk::readFormat(tree.writeFile(QStringLiteral("n.wav"), wav(data(2))));
              }),
              "Malformed WAV file: no fmt chunk");

    struct MarkerCase {
        QByteArray file;
        std::vector<std::uint64_t> points;
        std::optional<WavCueChunk::Acid> acid;
        QString error;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The chunks differ in strictness: an acid chunk that is too short or has a NaN tempo is
    // passed over, whereas a cue chunk that is too short raises an error. A tempo of 0 is
    // accepted. The first acid chunk wins, so the 90 of the second is ignored.
    const MarkerCase markers[] = {
        {wav(fmt() + cue({9, 3, 9}) + acid(1, 4, 3, 120.5f)),
         {3, 9},
         WavCueChunk::Acid{true, 3, 4, 120.5},
         {}},
        {wav(fmt() + acid(0, 8, 6, nan)), {}, std::nullopt, {}},
        {wav(fmt() + acid(0, 4, 4, 0) + acid(1, 4, 4, 90)),
         {},
         WavCueChunk::Acid{false, 4, 4, 0},
         {}},
        {wav(fmt() + chunk("acid", QByteArray(23, '\0'))), {}, std::nullopt, {}},
        {wav(fmt() + chunk("cue ", le32(1) + QByteArray(16, '\0'))),
         {},
         std::nullopt,
         "Malformed WAV file: cue chunk declares 1 points but holds fewer"},
        {wav(fmt() + chunk("cue ", "abc")),
         {},
         std::nullopt,
         "Malformed WAV file: cue chunk is shorter than its header"},
    };
    for (std::size_t i = 0; i < std::size(markers); ++i) {
        const MarkerCase &c = markers[i];
        const QString path = tree.writeFile(QStringLiteral("m.wav"), c.file);
        if (!c.error.isEmpty()) {
            // The path is reused, with each case overwriting m.wav.
            EXPECT_EQ(errorText([&] { WavCueChunk::readMarkers(path); }), c.error) << i;
            continue;
        }
        EXPECT_EQ(WavCueChunk::readMarkers(path), (WavCueChunk::Markers{c.points, c.acid})) << i;
    }
}

TEST(WavCueChunkTest, WrittenFilesReadBackThroughLibsndfileWithTheSameAudio)
{
    for (const int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                             SF_FORMAT_WAV | SF_FORMAT_PCM_24}) {
        test::TestTree tree;
        const QString path = tree.path(QStringLiteral("s.wav"));
        // Two channels of 1001 frames, so the vector holds interleaved samples and is read back
        // with the same size.
        const std::vector<float> audio = test::toneFrames(2, 44100, 1001);
        ASSERT_TRUE(test::writeSoundFile(path, format, 44100, 2, audio));
        // The points go in as 700, 10 and are expected back as 10, 700.
        WavCueChunk::writeChunks({700, 10}, WavCueChunk::SamplerInfo{44100, 1001, {{100, 899}}},
                                 path);

        SF_INFO info{};
        SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        ASSERT_EQ(info.frames, 1001);
        std::vector<float> decoded(audio.size());
        EXPECT_EQ(sf_readf_float(file, decoded.data(), info.frames), 1001);
        // The tolerance is one step of 16-bit audio, the coarsest of the three formats.
        for (std::size_t i = 0; i < audio.size(); ++i)
            ASSERT_NEAR(decoded[i], audio[i], 1.0 / 32768) << i;

        SF_CUES cues{};
        ASSERT_EQ(sf_command(file, SFC_GET_CUE, &cues, sizeof cues), SF_TRUE);
        ASSERT_EQ(cues.cue_count, 2U);
        EXPECT_EQ(cues.cue_points[0].sample_offset, 10U);
        EXPECT_EQ(cues.cue_points[1].sample_offset, 700U);
        SF_INSTRUMENT instrument{};
        ASSERT_EQ(sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument), SF_TRUE);
        ASSERT_EQ(instrument.loop_count, 1);
        EXPECT_EQ(instrument.loops[0].mode, SF_LOOP_FORWARD);
        EXPECT_EQ(instrument.loops[0].start, 100U);
        EXPECT_EQ(instrument.loops[0].end, 900U); // libsndfile reports one past the last frame
        sf_close(file);
        // The module's own reader gives the inclusive end that was passed in, 899, where
        // libsndfile gives 900.
        EXPECT_EQ(WavCueChunk::readLoop(path), (WavCueChunk::FileLoop{100, 899, false}));
    }
}

} // namespace
} // namespace quillo

/*
 * Sets up what the sample editor's tests share: sound files in a temporary tree, model options
 * wired to the fixture's store, cache and clock, and a way to wait for background work. A test
 * writes a file, takes options(), passes them to makeModel() and then calls load(), which settles
 * the work before it returns. The transport factories leave their latest product in the fixture's
 * members, so a test can look at what the model is using.
 */
#include "EditorFixture.h"

#include "core/ModelWorkers.h"
#include "platform/AudioStream.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QFile>

#include <cstring>
#include <sndfile.h>

namespace quillo::test {
namespace {

AudioStreamFactory pullStreams()
{
    // Each call makes a new stream, so no two users of the factory share an output.
    return [] { return std::unique_ptr<AudioStream>(std::make_unique<PullAudioStream>()); };
}

QByteArray le32(quint32 value)
{
    // Shifting puts the lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03
    // 02 01.
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xff);
    return bytes;
}

QByteArray le16(quint16 value)
{
    // The low half comes first in little-endian order, so the first two bytes are the 16-bit
    // value.
    return le32(value).left(2);
}

} // namespace

EditorFixture::EditorFixture()
    : player(pullStreams(), clock),
      store(std::make_unique<SampleEditStore>(tree.path(QStringLiteral("data/edits")))),
      cache(std::make_unique<WaveformPeakCache>(tree.path(QStringLiteral("cache/peaks"))))
{
    store->waitForPreloadForTests();
}

EditorFixture::~EditorFixture()
{
    // The body runs before the members are destroyed, so background tasks finish while the store,
    // cache and player still exist.
    settle();
}

QString EditorFixture::writeWav(const QString &name, int rate, int channels,
                                const std::vector<float> &interleaved)
{
    const QString path = tree.path(name);
    EXPECT_TRUE(
        writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, channels, interleaved));
    return path;
}

QString EditorFixture::writeTone(const QString &name, double seconds, int rate, int channels)
{
    // The product is cut, not rounded: 0.5 s at 8000 gives 4000 frames, and a part of a frame is
    // dropped.
    const auto frames = static_cast<long>(seconds * rate);
    return writeWav(name, rate, channels, toneFrames(channels, rate, frames));
}

void EditorFixture::appendAcid(const QString &path, bool oneShot, int numerator, int denominator,
                               float tempo)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The tempo is stored as the bits of the float, not as a converted integer: 120 is 0x42F00000,
    // written as 00 00 F0 42.
    quint32 bits = 0;
    std::memcpy(&bits, &tempo, 4);
    // The body is 4 + 12 + 2 + 2 + 4 = 24 bytes, an even size, so the chunk needs no padding byte.
    // The denominator goes before the numerator, the reverse of the parameters.
    const QByteArray body = le32(oneShot ? 1 : 0) + QByteArray(12, '\0') +
                            le16(static_cast<quint16>(denominator)) +
                            le16(static_cast<quint16>(numerator)) + le32(bits);
    bytes += QByteArray("acid") + le32(static_cast<quint32>(body.size())) + body;
    // The RIFF size at offset 4 leaves out the first 8 bytes of the file. It must be set after the
    // chunk is appended, or a reader that goes by it would stop before the new chunk.
    bytes.replace(4, 4, le32(static_cast<quint32>(bytes.size() - 8)));
    file.seek(0);
    file.write(bytes);
}

SampleEditorViewModel::Options EditorFixture::options(bool live, bool withRecording,
                                                      bool fingerprints)
{
    SampleEditorViewModel::Options o;
    o.editStore = store.get();
    o.peakCache = cache.get();
    o.fingerprintsSource = fingerprints;
    o.clock = &clock;
    o.transports = {};
    if (withRecording) {
        o.transports.file = [this](const QString &, AudioPlayerService &,
                                   const SampleProcessing &recipe) {
            // The caller owns the transport and the fixture keeps a plain pointer, which is valid
            // only while that owner keeps it. The log is shared and outlives it.
            auto made = std::make_unique<RecordingTransport>(log, recipe);
            recording = made.get();
            return std::unique_ptr<SampleEditorTransport>(std::move(made));
        };
    }
    if (live) {
        o.transports.live = [this](SampleEditorEngine::LoadedSource source,
                                   AudioPlayerService &service, const SampleProcessing &recipe) {
            // liveStreams is looked up when the transport is made, so a test may still set it
            // after calling options(). The fixture holds the engine weakly and does not prolong
            // its life.
            auto made = std::make_shared<SampleEditorEngine>(
                std::move(source), true, liveStreams ? liveStreams : pullStreams(), clock);
            engine = made;
            ++liveMade;
            return std::unique_ptr<SampleEditorTransport>(
                std::make_unique<LiveTransport>(std::move(made), service, recipe));
        };
    }
    return o;
}

std::unique_ptr<SampleEditorViewModel> EditorFixture::makeModel(const QString &path,
                                                                SampleEditorViewModel::Options o)
{
    return std::make_unique<SampleEditorViewModel>(path, player, appSettings, std::move(o));
}

void EditorFixture::load(SampleEditorViewModel &model, std::optional<SampleProcessing> restore)
{
    model.startLoading(SampleEditorViewModel::kDefaultBinLimit, std::move(restore));
    ASSERT_TRUE(waitUntil([&] { return !model.loader().isLoading(); }));
    settle();
}

void EditorFixture::settle()
{
    // Handling events can start more background work, and that work can post more events, so one
    // wait followed by one pass may not be enough.
    for (int round = 0; round < 3; ++round) {
        ModelWorkers::waitForProcessIdle(std::chrono::seconds(20));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace quillo::test

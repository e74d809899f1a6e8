/*
 * Reads an audio file whole into one interleaved float buffer. Failures, thrown or found here, end
 * as an empty result with a reason that starts with the path.
 */
#include "platform/DecodedSound.h"

#include "platform/AudioFile.h"

namespace quillo {

namespace {

std::optional<DecodedSound> failure(QString *whyNot, const QString &text)
{
    if (whyNot)
        *whyNot = text;
    return std::nullopt;
}

} // namespace

std::optional<DecodedSound> DecodedSound::read(const QString &path, QString *whyNot)
{
    try {
        AudioFile file = openAudioFileForReading(path);
        if (file.length() <= 0)
            return failure(whyNot, QStringLiteral("%1: no audio").arg(path));
        DecodedSound sound;
        sound.sampleRate = static_cast<int>(file.format().sampleRate);
        sound.channels = file.format().channelCount;
        // Sized from the length the file states: 1000 stereo frames need 2000 floats.
        sound.samples.resize(static_cast<size_t>(file.length()) *
                             static_cast<size_t>(sound.channels));
        const qint64 read = file.read(sound.samples.data(), file.length());
        if (read <= 0)
            return failure(whyNot, QStringLiteral("%1: no audio").arg(path));
        // The file may deliver fewer frames than it stated. Cutting the buffer to what was read
        // keeps frames() right and leaves no silent tail.
        sound.samples.resize(static_cast<size_t>(read) * static_cast<size_t>(sound.channels));
        return sound;
    } catch (const AudioFileError &error) {
        return failure(whyNot, QStringLiteral("%1: %2").arg(path, error.text()));
    }
}

} // namespace quillo

/*
 * Makes test tones and moves them to and from sound files with libsndfile. Samples are interleaved
 * floats throughout, so what toneFrames() returns can go to writeSoundFile() as it is and be
 * compared with what readSoundFile() gives back.
 */
#include "support/SoundFiles.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sndfile.h>

namespace quillo::test {

std::vector<float> toneFrames(int channels, int rate, long frames)
{
    std::vector<float> samples(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    for (long i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            // At a rate of 44100, channel 0 repeats every 100 frames and channel 1 every 50. In
            // stereo their peaks are 0.25 and 0.5.
            const double phase =
                2 * std::numbers::pi * 441.0 * (c + 1) * static_cast<double>(i) / rate;
            samples[static_cast<size_t>(i * channels + c)] =
                static_cast<float>(0.5 * (c + 1) / channels * std::sin(phase));
        }
    }
    return samples;
}

bool writeSoundFile(const QString &path, int format, int rate, int channels,
                    const std::vector<float> &interleaved)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file) {
        // There is no handle to ask after a failed open; a null one gives the error of the last
        // sf_open().
        ADD_FAILURE() << "libsndfile cannot write " << path.toStdString() << ": "
                      << sf_strerror(nullptr);
        return false;
    }
    // The library counts frames, not samples: 200 stereo samples are 100 frames.
    const sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels;
    const sf_count_t written = sf_writef_float(file, interleaved.data(), frames);
    sf_close(file);
    EXPECT_EQ(written, frames) << path.toStdString();
    return written == frames;
}

SoundFileContents readSoundFile(const QString &path)
{
    SoundFileContents sound;
    // libsndfile wants the format zero when it opens a file for reading, and fills in the rest
    // from the header.
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return sound;
    }
    sound.rate = info.samplerate;
    sound.channels = info.channels;
    sound.samples.resize(std::size_t(info.frames * info.channels));
    sf_readf_float(file, sound.samples.data(), info.frames);
    SF_INSTRUMENT instrument{};
    // Asked while the file is still open. Without sampler facts the command does not return
    // SF_TRUE, and `instrument` stays empty.
    if (sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE)
        sound.instrument = instrument;
    sf_close(file);
    return sound;
}

} // namespace quillo::test

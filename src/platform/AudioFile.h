#pragma once

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

struct sf_private_tag;

namespace quillo {

// An audio file that could not be opened: "Unsupported audio format: <name>" for what the
// library cannot decode (M4A/AAC among them), else the reason with the file's name.
class AudioFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    QString text() const { return QString::fromUtf8(what()); }
};

// How a file stores its samples. lpcm: WAV, WAVEX, RF64, W64, AIFF or CAF holding integer or
// float samples; flac: FLAC; compressed: everything else (Ogg, MP3, ADPCM, µ-law …).
enum class AudioEncoding { lpcm, flac, compressed };

// The facts of a file's own format.
struct AudioFileFormat {
    double sampleRate = 0;
    int channelCount = 0;
    AudioEncoding encoding = AudioEncoding::compressed;
    std::optional<int> bitDepth; // bits per sample of lpcm files; absent otherwise, FLAC too
    bool isFloat = false;        // 32- or 64-bit float samples

    friend bool operator==(const AudioFileFormat &, const AudioFileFormat &) = default;
};

// The type a file's samples are read in without loss (AudioFile::read): 16-bit integer files as
// int16, other integer files as left-aligned int32, everything else as float; `scale` turns such
// a sample into the float a float read gives (exactly, keeping the order).
struct NativeSamples {
    enum class Type { int16, int32, float32 };
    Type type = Type::float32;
    float scale = 1;
};
NativeSamples nativeSamples(const AudioFileFormat &format);

// Interleaved 32-bit float frames: `frameCapacity` frames of `channelCount` samples, of which
// the first `frameLength` hold audio.
struct AudioBuffer {
    AudioBuffer(int channels, qint64 capacity)
        : channelCount(channels), frameCapacity(capacity),
          samples(static_cast<std::size_t>(channels) * static_cast<std::size_t>(capacity))
    {}

    float *frame(qint64 index)
    {
        return samples.data() + static_cast<std::ptrdiff_t>(index) * channelCount;
    }
    const float *frame(qint64 index) const
    {
        return samples.data() + static_cast<std::ptrdiff_t>(index) * channelCount;
    }

    int channelCount;
    qint64 frameCapacity;
    qint64 frameLength = 0;
    std::vector<float> samples;
};

// The one layer over libsndfile: an audio file open for reading, decoded to interleaved float
// frames at the file's own rate (integer samples scaled by 1 / 2^(bits-1), float samples as
// stored). Owned and used by one thread at a time; blocking.
class AudioFile
{
public:
    // Opens the regular file at `path` (links followed; a folder, FIFO or device is refused).
    // Throws AudioFileError.
    static AudioFile openForReading(const QString &path);

    AudioFile(AudioFile &&other) noexcept;
    AudioFile &operator=(AudioFile &&other) noexcept;
    AudioFile(const AudioFile &) = delete;
    AudioFile &operator=(const AudioFile &) = delete;
    ~AudioFile();

    const QString &path() const { return m_path; }
    const AudioFileFormat &format() const { return m_format; }
    // The frame count the file states; its last frames may still fail to decode.
    qint64 length() const { return m_length; }
    // The frame the next read starts at.
    qint64 position() const { return m_position; }

    // Moves the read position to `frame` (0 … length). False when the file refuses, as a
    // damaged compressed end may; reading then goes on from the unchanged position.
    bool seek(qint64 frame);

    // Reads up to `frames` frames into `destination` (room for frames × channels floats) and
    // advances the position. Fewer frames arrive, 0 included, where the file ends or its rest
    // cannot be decoded: the end of what can be read. Throws AudioFileError when the operating
    // system fails the read (an unplugged card).
    qint64 read(float *destination, qint64 frames);
    // The same without the float conversion, for files of integer samples: 16-bit samples as
    // stored (a sample is value / 2^15), or samples of any width left-aligned in 32 bits (value /
    // 2^31). A 16-bit read of a wider file drops the low bits.
    qint64 read(std::int16_t *destination, qint64 frames);
    qint64 read(std::int32_t *destination, qint64 frames);

private:
    AudioFile(sf_private_tag *handle, int descriptor, QString path, AudioFileFormat format,
              qint64 length);
    void close();
    bool reopen();
    // Advances by what a read of `frames` frames returned; throws when the system failed it.
    qint64 advance(qint64 count, qint64 frames);

    sf_private_tag *m_handle = nullptr;
    int m_descriptor = -1;
    QString m_path;
    AudioFileFormat m_format;
    qint64 m_length = 0;
    qint64 m_position = 0;
};

// The file at `path` open for reading (AudioFile::openForReading). Throws AudioFileError.
AudioFile openAudioFileForReading(const QString &path);

// The container and sample format of a file to write.
struct AudioFileSettings {
    enum class Container { wav, caf };
    Container container = Container::wav;
    double sampleRate = 44100;
    int channelCount = 2;
    int bitDepth = 16; // integer: 8, 16, 24 or 32; float: 32 or 64
    bool isFloat = false;

    friend bool operator==(const AudioFileSettings &, const AudioFileSettings &) = default;
};

// A new audio file written from interleaved float frames. Integer samples are converted here:
// × 2^(bits−1), rounded half away from zero, clamped to the integer range; float samples are
// stored as they come. No PEAK chunk. Owned and used by one thread at a time; blocking.
class AudioFileWriter
{
public:
    // Creates the file at `path`, which must not exist. Throws AudioFileError.
    static AudioFileWriter create(const QString &path, const AudioFileSettings &settings);

    AudioFileWriter(AudioFileWriter &&other) noexcept;
    AudioFileWriter &operator=(AudioFileWriter &&other) noexcept;
    AudioFileWriter(const AudioFileWriter &) = delete;
    AudioFileWriter &operator=(const AudioFileWriter &) = delete;
    ~AudioFileWriter();

    const QString &path() const { return m_path; }
    const AudioFileSettings &settings() const { return m_settings; }
    qint64 framesWritten() const { return m_written; }

    // Appends `frames` frames of `settings().channelCount` samples. Throws AudioFileError.
    void write(const float *interleaved, qint64 frames);
    // Writes the header and closes the file. Throws AudioFileError when that fails.
    void close();

private:
    AudioFileWriter(sf_private_tag *handle, QString path, AudioFileSettings settings);
    void release() noexcept;

    sf_private_tag *m_handle = nullptr;
    QString m_path;
    AudioFileSettings m_settings;
    qint64 m_written = 0;
    std::vector<int> m_integers; // the converted block of an integer file
};

} // namespace quillo

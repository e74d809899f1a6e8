/*
 * Reads and writes audio files through libsndfile, turning each failure it reports into an
 * AudioFileError. For reading, a descriptor is opened and checked first, then a decoder is put on
 * it; the descriptor outlives the decoder, so that a stuck one can be replaced during a seek.
 * Reads go through one helper that keeps the frame position in step and tells the end of the audio
 * from a system failure. Writing creates a new file, converts float frames to left-aligned
 * integers where needed, and reports late errors only through an explicit close.
 */
#include "platform/AudioFile.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>
#include <utility>

namespace quillo {
namespace {

[[noreturn]] void fail(const QString &text)
{
    // toStdString gives UTF-8, which AudioFileError::text() decodes again.
    throw AudioFileError(text.toStdString());
}

// The library packs container and sample type into one number, split here by the two masks. A
// 24-bit PCM WAV becomes lpcm with bitDepth 24; an ADPCM WAV finds no bits and stays compressed.
AudioFileFormat formatOf(const SF_INFO &info)
{
    AudioFileFormat format;
    format.sampleRate = info.samplerate;
    format.channelCount = info.channels;
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    std::optional<int> bits;
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        bits = 8;
        break;
    case SF_FORMAT_PCM_16:
        bits = 16;
        break;
    case SF_FORMAT_PCM_24:
        bits = 24;
        break;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        bits = 32;
        break;
    case SF_FORMAT_DOUBLE:
        bits = 64;
        break;
    default:
        break;
    }
    // Taken from the sample type alone, so float samples in a container not listed below give
    // isFloat with the encoding still compressed.
    format.isFloat = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
    switch (major) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_W64:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_CAF:
        if (bits) {
            format.encoding = AudioEncoding::lpcm;
            format.bitDepth = bits;
        }
        break;
    case SF_FORMAT_FLAC:
        format.encoding = AudioEncoding::flac;
        break;
    default:
        break;
    }
    return format;
}

// Opens the regular file read-only without blocking on a FIFO; the descriptor, or -1 with
// errno set.
int openRegularFile(const QByteArray &path)
{
    // O_NONBLOCK matters for the open itself, which would otherwise wait for a FIFO's writer; it
    // is cleared again once the file is known to be regular.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat status {
    };
    // Asks the descriptor and not the path, so the answer is about the very file that was opened.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        // Set after the close, which may change errno; the caller builds its message from it.
        errno = error;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

AudioFile AudioFile::openForReading(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const int fd = openRegularFile(QFile::encodeName(path));
    if (fd < 0)
        fail(QStringLiteral("Cannot open %1: %2")
                 .arg(name, QString::fromLocal8Bit(std::strerror(errno))));
    // The descriptor stays ours (closed after sf_close), whether the library opens it or not.
    SF_INFO info{};
    SNDFILE *handle = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    // Later code relies on these bounds: at least one channel per frame, and a length that makes 0
    // … length a valid seek range.
    if (handle && (info.channels < 1 || info.samplerate < 1 || info.frames < 0)) {
        sf_close(handle);
        handle = nullptr;
    }
    if (!handle) {
        ::close(fd);
        fail(QStringLiteral("Unsupported audio format: %1").arg(name));
    }
    return AudioFile(handle, fd, path, formatOf(info), info.frames);
}

AudioFile::AudioFile(sf_private_tag *handle, int descriptor, QString path, AudioFileFormat format,
                     qint64 length)
    : m_handle(handle), m_descriptor(descriptor), m_path(std::move(path)), m_format(format),
      m_length(length)
{}

// The source is left with no handle and descriptor -1, so its destructor closes nothing, its reads
// return 0 and its seeks return false.
AudioFile::AudioFile(AudioFile &&other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)),
      m_descriptor(std::exchange(other.m_descriptor, -1)), m_path(std::move(other.m_path)),
      m_format(other.m_format), m_length(other.m_length), m_position(other.m_position)
{}

AudioFile &AudioFile::operator=(AudioFile &&other) noexcept
{
    // Without this test a self-move would close the file it is about to take over.
    if (this != &other) {
        close();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_path = std::move(other.m_path);
        m_format = other.m_format;
        m_length = other.m_length;
        m_position = other.m_position;
    }
    return *this;
}

AudioFile::~AudioFile()
{
    close();
}

void AudioFile::close()
{
    // The decoder goes first, while its descriptor is still open. Clearing both members afterwards
    // makes a second call do nothing.
    if (m_handle)
        sf_close(m_handle);
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_handle = nullptr;
    m_descriptor = -1;
}

// `frame` may equal the length, which places reading at the end. Say reading is at 1000 and 5000
// is refused: a fresh decoder tries 5000 again, and if that fails too, another one is sent back to
// 1000 and m_position is never touched. If no decoder can be reopened, the handle stays null and
// later reads return 0.
bool AudioFile::seek(qint64 frame)
{
    if (frame < 0 || frame > m_length || !m_handle)
        return false;
    // A decoder that met an undecodable stretch (libFLAC after a failed seek) refuses every later
    // seek; a fresh one on the same descriptor tries once more.
    if (sf_seek(m_handle, frame, SEEK_SET) != frame &&
        (!reopen() || sf_seek(m_handle, frame, SEEK_SET) != frame)) {
        // Put a fresh decoder back where reading was, so that reads go on from there.
        if (reopen() && m_position > 0)
            sf_seek(m_handle, m_position, SEEK_SET);
        return false;
    }
    m_position = frame;
    return true;
}

// Leaves the new decoder at frame 0 without changing m_position, so the caller has to seek
// afterwards.
bool AudioFile::reopen()
{
    if (m_handle)
        sf_close(m_handle);
    m_handle = nullptr;
    // The library starts parsing where the descriptor stands, so it must be back at the file's
    // first byte.
    if (::lseek(m_descriptor, 0, SEEK_SET) != 0)
        return false;
    SF_INFO info{};
    m_handle = sf_open_fd(m_descriptor, SFM_READ, &info, SF_FALSE);
    return m_handle != nullptr;
}

qint64 AudioFile::read(float *destination, qint64 frames)
{
    if (frames <= 0 || !m_handle)
        return 0;
    // The readf calls count frames, not samples, so the result can be added to the position
    // whatever the channel count.
    return advance(sf_readf_float(m_handle, destination, frames), frames);
}

qint64 AudioFile::read(std::int16_t *destination, qint64 frames)
{
    if (frames <= 0 || !m_handle)
        return 0;
    return advance(sf_readf_short(m_handle, destination, frames), frames);
}

qint64 AudioFile::read(std::int32_t *destination, qint64 frames)
{
    if (frames <= 0 || !m_handle)
        return 0;
    return advance(sf_readf_int(m_handle, destination, frames), frames);
}

// Asked for 4096 frames and given 1000, it moves the position by 1000 and returns 1000. A short
// read throws only for a system error; a decoding error counts as the end. The position is moved
// before the throw, so it includes the frames that did arrive.
qint64 AudioFile::advance(qint64 count, qint64 frames)
{
    const qint64 arrived = count > 0 ? count : 0;
    m_position += arrived;
    if (arrived < frames && sf_error(m_handle) == SF_ERR_SYSTEM)
        fail(QStringLiteral("Cannot read %1: %2")
                 .arg(QFileInfo(m_path).fileName(), QString::fromUtf8(sf_strerror(m_handle))));
    return arrived;
}

// Float and compressed files, FLAC included, get the default float32 with scale 1. A 16-bit sample
// of -16384 gives -16384 / 32768 = -0.5; a 24-bit sample of 4194304 is read left-aligned as 2^30,
// and 2^30 / 2^31 = 0.5.
NativeSamples nativeSamples(const AudioFileFormat &format)
{
    if (format.encoding != AudioEncoding::lpcm || format.isFloat)
        return {};
    if (format.bitDepth == 16)
        return {NativeSamples::Type::int16, 1.0f / 32768};
    return {NativeSamples::Type::int32, 1.0f / 2147483648.0f};
}

AudioFile openAudioFileForReading(const QString &path)
{
    return AudioFile::openForReading(path);
}

namespace {

// Expects settings that create() has checked, so the fallbacks stand for 32-bit float and 16-bit
// integer. 8-bit samples are unsigned in WAV but signed in CAF.
int subtypeOf(const AudioFileSettings &settings)
{
    if (settings.isFloat)
        return settings.bitDepth == 64 ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT;
    switch (settings.bitDepth) {
    case 8:
        return settings.container == AudioFileSettings::Container::wav ? SF_FORMAT_PCM_U8
                                                                       : SF_FORMAT_PCM_S8;
    case 24:
        return SF_FORMAT_PCM_24;
    case 32:
        return SF_FORMAT_PCM_32;
    default:
        return SF_FORMAT_PCM_16;
    }
}

} // namespace

AudioFileWriter AudioFileWriter::create(const QString &path, const AudioFileSettings &settings)
{
    const QString name = QFileInfo(path).fileName();
    const bool known = settings.isFloat ? (settings.bitDepth == 32 || settings.bitDepth == 64)
                                        : (settings.bitDepth == 8 || settings.bitDepth == 16 ||
                                           settings.bitDepth == 24 || settings.bitDepth == 32);
    // The negated comparison also refuses a NaN rate, which `sampleRate < 1` would let through.
    // The upper bound keeps the cast to int below in range.
    if (!known || settings.channelCount < 1 || !(settings.sampleRate >= 1) ||
        settings.sampleRate > 2147483647.0)
        fail(QStringLiteral("Cannot write %1: unsupported format").arg(name));
    // O_EXCL makes an existing file an error instead of overwriting it.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        fail(QStringLiteral("Cannot write %1: %2")
                 .arg(name, QString::fromLocal8Bit(std::strerror(errno))));
    SF_INFO info{};
    info.samplerate = static_cast<int>(settings.sampleRate);
    info.channels = settings.channelCount;
    info.format =
        (settings.container == AudioFileSettings::Container::caf ? SF_FORMAT_CAF : SF_FORMAT_WAV) |
        subtypeOf(settings);
    // The library closes the descriptor with the handle.
    SNDFILE *handle = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!handle) {
        ::close(fd);
        // With no handle to ask, a null one gives the library's last open error.
        fail(QStringLiteral("Cannot write %1: %2")
                 .arg(name, QString::fromUtf8(sf_strerror(nullptr))));
    }
    // Float files get the chunk by default, and the switch must come before the first frame is
    // written.
    sf_command(handle, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    return AudioFileWriter(handle, path, settings);
}

AudioFileWriter::AudioFileWriter(sf_private_tag *handle, QString path, AudioFileSettings settings)
    : m_handle(handle), m_path(std::move(path)), m_settings(settings)
{}

AudioFileWriter::AudioFileWriter(AudioFileWriter &&other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_path(std::move(other.m_path)),
      m_settings(other.m_settings), m_written(other.m_written),
      m_integers(std::move(other.m_integers))
{}

AudioFileWriter &AudioFileWriter::operator=(AudioFileWriter &&other) noexcept
{
    if (this != &other) {
        // Closes the file held until now, dropping any error; call close() first where that
        // matters.
        release();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_path = std::move(other.m_path);
        m_settings = other.m_settings;
        m_written = other.m_written;
        m_integers = std::move(other.m_integers);
    }
    return *this;
}

AudioFileWriter::~AudioFileWriter()
{
    release();
}

// Serves the destructor and the move, which must not throw, so a failed close goes unreported
// here.
void AudioFileWriter::release() noexcept
{
    if (m_handle)
        sf_close(m_handle);
    m_handle = nullptr;
}

void AudioFileWriter::write(const float *interleaved, qint64 frames)
{
    if (frames <= 0)
        return;
    // True after close() and for a writer that was moved from. A call with no frames returns
    // earlier and does not throw.
    if (!m_handle)
        fail(QStringLiteral("Cannot write %1: the file is closed")
                 .arg(QFileInfo(m_path).fileName()));
    sf_count_t done = 0;
    if (m_settings.isFloat) {
        done = sf_writef_float(m_handle, interleaved, frames);
    } else {
        // The integer value, placed where libsndfile's int path reads it (the top bits).
        const int bits = m_settings.bitDepth;
        // For 16 bits the scale is 32768, the range -32768 … 32767 and the shift 16. A sample of
        // 0.5 becomes 16384, stored as 16384 × 65536 = 1073741824; 1.0 would be 32768 and is
        // clamped to 32767. Doubles are used because float cannot hold the 32-bit maximum
        // 2147483647 exactly.
        const double scale = std::ldexp(1.0, bits - 1);
        const double low = -scale;
        const double high = scale - 1;
        const int shift = 32 - bits;
        const std::size_t count =
            static_cast<std::size_t>(frames) * static_cast<std::size_t>(m_settings.channelCount);
        m_integers.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const double x = interleaved[i];
            // NaN becomes silence, since it would pass through the clamp and has no defined
            // integer value.
            const double v = std::isnan(x) ? 0 : std::clamp(std::round(x * scale), low, high);
            // Multiplies in 64 bits; the lowest value, -32768 × 65536 for 16 bits, is exactly the
            // smallest int, so the result always fits.
            m_integers[i] =
                static_cast<int>(static_cast<std::int64_t>(v) * (std::int64_t{1} << shift));
        }
        done = sf_writef_int(m_handle, m_integers.data(), frames);
    }
    if (done != frames)
        fail(QStringLiteral("Cannot write %1: %2")
                 .arg(QFileInfo(m_path).fileName(), QString::fromUtf8(sf_strerror(m_handle))));
    // Reached only when the whole block was accepted, so a failed write adds nothing to the count.
    m_written += frames;
}

void AudioFileWriter::close()
{
    if (!m_handle)
        return;
    // The error and its text are fetched first because the handle is gone after sf_close.
    const int error = sf_error(m_handle);
    const QString text = QString::fromUtf8(sf_strerror(m_handle));
    const int closed = sf_close(m_handle);
    // Cleared before a possible throw, so that the destructor does not close the handle a second
    // time.
    m_handle = nullptr;
    if (error != SF_ERR_NO_ERROR || closed != 0)
        fail(QStringLiteral("Cannot write %1: %2").arg(QFileInfo(m_path).fileName(), text));
}

} // namespace quillo

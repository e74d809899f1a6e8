#include "platform/AudioFile.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>
#include <utility>

namespace quillo {
namespace {

[[noreturn]] void fail(const QString &text)
{
    throw AudioFileError(text.toStdString());
}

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
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat status {
    };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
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

AudioFile::AudioFile(AudioFile &&other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)),
      m_descriptor(std::exchange(other.m_descriptor, -1)), m_path(std::move(other.m_path)),
      m_format(other.m_format), m_length(other.m_length), m_position(other.m_position)
{}

AudioFile &AudioFile::operator=(AudioFile &&other) noexcept
{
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
    if (m_handle)
        sf_close(m_handle);
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_handle = nullptr;
    m_descriptor = -1;
}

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

bool AudioFile::reopen()
{
    if (m_handle)
        sf_close(m_handle);
    m_handle = nullptr;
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
    const sf_count_t count = sf_readf_float(m_handle, destination, frames);
    const qint64 arrived = count > 0 ? count : 0;
    m_position += arrived;
    if (arrived < frames && sf_error(m_handle) == SF_ERR_SYSTEM)
        fail(QStringLiteral("Cannot read %1: %2")
                 .arg(QFileInfo(m_path).fileName(), QString::fromUtf8(sf_strerror(m_handle))));
    return arrived;
}

AudioFile openAudioFileForReading(const QString &path)
{
    return AudioFile::openForReading(path);
}

} // namespace quillo

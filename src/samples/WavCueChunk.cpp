/*
 * Reads and writes the cue, sampler loop and tempo chunks of WAV files at byte level. Each entry
 * point opens the file, walks its chunks once through a cached window and notes the ones it needs,
 * then decodes their bodies. Writing first scans the whole file to work out the new RIFF size and
 * to choose between two ways: appending at the end, or copying into a temporary file that replaces
 * the original. Errors in the file's structure are thrown as `Error`, failed system calls mostly
 * as std::system_error.
 */
#include "samples/WavCueChunk.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <system_error>
#include <unistd.h>

namespace quillo::WavCueChunk {
namespace {

constexpr std::int64_t kWindowBytes = 65536;
constexpr std::int64_t kCopyBytes = 1048576;

[[noreturn]] void throwErrno(const char *operation, const QString &path)
{
    throw std::system_error(errno, std::generic_category(),
                            std::string(operation) + " " + path.toStdString());
}

// An open descriptor, closed on every way out; a failure to close is ignored.
class Handle
{
public:
    // Opening does not throw: callers test `isOpen` straight away, while errno still belongs to
    // the open call.
    Handle(const QString &path, int flags, mode_t mode = 0)
        : m_fd(::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, mode))
    {}
    ~Handle() { close(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    int fd() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    // Closes now, reporting whether it worked.
    bool close()
    {
        if (m_fd < 0)
            return true;
        const int result = ::close(m_fd);
        // Cleared even when closing failed, so that the destructor or a second `close` cannot
        // close a descriptor number that has since been given to another file.
        m_fd = -1;
        return result == 0;
    }

private:
    int m_fd;
};

std::uint32_t u32(const char *bytes)
{
    // Read as unsigned bytes, since a plain char of 0x80 or more may be negative and would spread
    // its sign over the higher bits.
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

std::uint16_t u16(const char *bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

void putU32(std::string &out, std::uint64_t value)
{
    // Lowest byte first, as RIFF stores numbers: 1000 becomes E8 03 00 00. Just the low 32 bits
    // are written, so `writeChunks` checks the RIFF size before it gets here.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Reads through a window of at least 64 KiB.
class FileWindow
{
public:
    FileWindow(int fd, const QString &path) : m_fd(fd), m_path(path)
    {
        // The size is taken once; the bounds checks in `read` and `walkChunks` rest on this value
        // even if the file grows later.
        const off_t end = ::lseek(fd, 0, SEEK_END);
        if (end < 0)
            throwErrno("seek", path);
        m_size = end;
    }

    std::int64_t size() const { return m_size; }

    // Returns a pointer to `count` bytes at `offset`. It points into the window's own buffer, so
    // the next call may overwrite or move the bytes: decode or copy them before reading again.
    const char *read(std::int64_t offset, std::int64_t count)
    {
        if (offset < 0 || count < 0 || offset + count > m_size)
            throw Error::malformed(QStringLiteral("read past the end of the file"));
        if (offset >= m_start && offset + count <= m_start + std::int64_t(m_bytes.size()))
            return m_bytes.data() + (offset - m_start);
        // Small requests fetch up to 64 KiB, so neighbouring chunk headers usually come from
        // memory; larger requests are read whole, and near the end just what is left.
        const std::int64_t wanted = std::min(m_size - offset, std::max(count, kWindowBytes));
        m_bytes.resize(static_cast<std::size_t>(wanted));
        std::int64_t got = 0;
        while (got < wanted) {
            const ssize_t n = ::pread(m_fd, m_bytes.data() + got,
                                      static_cast<std::size_t>(wanted - got), offset + got);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                // Empties the window so that a later call cannot take half-filled bytes for cached
                // ones.
                m_bytes.clear();
                throwErrno("read", m_path);
            }
            if (n == 0)
                break;
            got += n;
        }
        // Shrunk to what arrived before the start moves, so the cached range matches the real
        // bytes even when the file turned out shorter than its measured size.
        m_bytes.resize(static_cast<std::size_t>(got));
        m_start = offset;
        if (got < count)
            throw Error::malformed(QStringLiteral("the file ended early"));
        return m_bytes.data();
    }

private:
    int m_fd;
    QString m_path;
    std::int64_t m_size = 0;
    std::vector<char> m_bytes;
    std::int64_t m_start = 0;
};

struct Chunk {
    std::string id;
    std::int64_t body = 0; // offset of the body
    std::int64_t size = 0;
};

// Where the walk stopped. The position equals the file size when the chunks fill it exactly, is
// one more when the last odd chunk lacks its pad byte, and is less when up to 7 stray bytes
// follow.
struct WalkEnd {
    std::int64_t position = 0;
    bool nonZeroPad = false;
};

// Calls `visit` for each chunk in file order, after checking that its body lies inside the file.
// The RIFF size in the header is not consulted; the real file size sets the limit. `visit` gets a
// chunk holding its own copy of the id, so it may read through the window.
WalkEnd walkChunks(FileWindow &window, bool checkPads,
                   const std::function<void(const Chunk &)> &visit)
{
    const std::int64_t size = window.size();
    if (size < 12)
        throw Error::malformed(QStringLiteral("missing RIFF/WAVE header"));
    const char *header = window.read(0, 12);
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        throw Error::malformed(QStringLiteral("missing RIFF/WAVE header"));
    WalkEnd end;
    std::int64_t position = 12;
    while (position + 8 <= size) {
        const char *chunkHeader = window.read(position, 8);
        Chunk chunk{std::string(chunkHeader, 4), position + 8, u32(chunkHeader + 4)};
        if (chunk.body + chunk.size > size) {
            throw Error::malformed(QStringLiteral("chunk '%1' runs past the end of the file")
                                       .arg(QString::fromUtf8(chunk.id.data(), 4)));
        }
        visit(chunk);
        position = chunk.body + chunk.size;
        // Chunks start on even offsets: a 9-byte body at 20 ends at 29, and the next header is at
        // 30. The pad is skipped whatever its value, and a non-zero one is just reported.
        if (chunk.size % 2 == 1) {
            if (checkPads && position < size && *window.read(position, 1) != 0)
                end.nonZeroPad = true;
            position += 1;
        }
    }
    end.position = position;
    return end;
}

std::vector<std::uint64_t> parseCuePoints(FileWindow &window, const std::optional<Chunk> &cue)
{
    std::vector<std::uint64_t> points;
    if (!cue)
        return points;
    if (cue->size < 4)
        throw Error::malformed(QStringLiteral("cue chunk is shorter than its header"));
    const std::uint32_t count = u32(window.read(cue->body, 4));
    // Checked before the loop, so a huge declared count is refused without reading a record. The
    // product is 64-bit and cannot wrap. Two points need 4 + 48 = 52 bytes; spare bytes after them
    // are accepted.
    if (cue->size < 4 + 24 * std::int64_t(count))
        throw Error::malformed(
            QStringLiteral("cue chunk declares %1 points but holds fewer").arg(count));
    // Each 24-byte record holds its sample offset in the last 4 bytes, so the first point is read
    // at 24 bytes into the body.
    for (std::uint32_t i = 0; i < count; ++i)
        points.push_back(u32(window.read(cue->body + 4 + 24 * std::int64_t(i) + 20, 4)));
    // Files may list points in any order or twice; callers get them ascending and distinct.
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

std::optional<Acid> parseAcid(FileWindow &window, const std::optional<Chunk> &acid)
{
    if (!acid || acid->size < 24)
        return std::nullopt;
    const char *body = window.read(acid->body, 24);
    float tempo = 0;
    // The tempo's bytes are assembled as an integer and then copied over the float, which gives
    // the right value on any byte order. Infinity and NaN count as no acid data, while a malformed
    // cue chunk is an error.
    const std::uint32_t bits = u32(body + 20);
    std::memcpy(&tempo, &bits, sizeof tempo);
    if (!std::isfinite(tempo))
        return std::nullopt;
    return Acid{(u32(body) & 1) != 0, u16(body + 18), u16(body + 16), static_cast<double>(tempo)};
}

// Lays out the new chunks as one string, cue before smpl. Both bodies have an even length, so no
// pad byte is needed. With no points and no usable sampler the string is empty, and writing it
// just removes the old chunks.
std::string buildChunks(const std::vector<std::uint64_t> &points,
                        const std::optional<SamplerInfo> &sampler)
{
    std::string out;
    if (!points.empty()) {
        out += "cue ";
        putU32(out, 4 + 24 * points.size());
        putU32(out, points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            // Cue ids count from 1, and the frame goes into both the position field and the sample
            // offset, the one `parseCuePoints` reads.
            putU32(out, i + 1);
            putU32(out, points[i]);
            out += "data";
            putU32(out, 0);
            putU32(out, 0);
            putU32(out, points[i]);
        }
    }
    if (sampler && sampler->frameCount >= 1) {
        const double rate = sampler->sampleRate;
        // The sample period in nanoseconds, rounded: 44100 Hz gives 22676. A rate of 0 or less
        // gives 0 rather than a division by zero.
        const std::uint64_t period =
            rate > 0 ? static_cast<std::uint64_t>(std::llround(1e9 / rate)) : 0;
        const std::int64_t start = sampler->loop ? sampler->loop->lower : 0;
        // The end names the last frame played, not the one after it: without a loop, 1000 frames
        // give 0 to 999.
        const std::int64_t last = sampler->loop ? sampler->loop->upper : sampler->frameCount - 1;
        out += "smpl";
        putU32(out, 60);
        // Fifteen 4-byte fields make the 60 bytes declared above: 36 of header and one 24-byte
        // loop record. The 1 is the loop count at offset 28, and start and end land at 44 and 48,
        // where `readLoop` looks for them.
        for (const std::uint64_t field :
             {std::uint64_t{0}, std::uint64_t{0}, period, std::uint64_t{60}, std::uint64_t{0},
              std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{0},
              std::uint64_t{0}, std::uint64_t{0}, static_cast<std::uint64_t>(start),
              static_cast<std::uint64_t>(last), std::uint64_t{0}, std::uint64_t{0}})
            putU32(out, field);
    }
    return out;
}

// Loops because pwrite may take fewer bytes than asked or be interrupted by a signal. It writes at
// an explicit offset and leaves the descriptor's own position alone.
void writeAll(int fd, const char *bytes, std::size_t count, std::int64_t offset,
              const QString &path)
{
    while (count > 0) {
        const ssize_t n = ::pwrite(fd, bytes, count, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwErrno("write", path);
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
        offset += n;
    }
}

void appendInPlace(const QString &path, std::int64_t size, bool padFirst, const std::string &chunks,
                   std::uint64_t riffSize)
{
    Handle file(path, O_RDWR);
    if (!file.isOpen())
        throwErrno("open", path);
    char kept[4];
    // The old RIFF size is saved before anything is written, so that a failure can put it back.
    const ssize_t keptCount = ::pread(file.fd(), kept, 4, 4);
    try {
        if (keptCount < 0)
            throwErrno("read", path);
        // A missing pad byte of the last chunk is supplied first; without it the new chunks would
        // start on an odd offset and a chunk walk would miss them.
        std::string tail = padFirst ? std::string(1, '\0') : std::string();
        tail += chunks;
        // The chunks go in before the header changes, so until the 4-byte size is written the
        // header still describes the old content.
        writeAll(file.fd(), tail.data(), tail.size(), size, path);
        std::string header;
        putU32(header, riffSize);
        writeAll(file.fd(), header.data(), 4, 4, path);
        if (!file.close())
            throwErrno("close", path);
    } catch (...) {
        if (file.isOpen()) {
            // Cuts off whatever was appended and restores the size field if all four bytes had
            // been read. Results are ignored here so that the first error is the one thrown.
            static_cast<void>(::ftruncate(file.fd(), size));
            if (keptCount == 4)
                static_cast<void>(::pwrite(file.fd(), kept, 4, 4));
        }
        throw;
    }
}

// Copies the file without its old cue and smpl chunks, adds the new ones and renames the copy over
// the original. Until the rename the original is just read, so a failure before it leaves the file
// as it was.
void rewriteThroughTemp(const QString &path, std::int64_t size, const std::string &chunks,
                        std::uint64_t riffSize)
{
    const QFileInfo info(path);
    // The copy sits in the same directory because rename cannot cross file systems. The random
    // name with O_EXCL makes sure no existing file is opened and overwritten.
    const QString temporary = info.dir().filePath(
        QStringLiteral(".%1.%2.m8cue")
            .arg(info.fileName(), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    Handle out(temporary, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (!out.isOpen())
        throw Error::malformed(QStringLiteral("cannot write beside the file"));
    try {
        std::string buffer = "RIFF";
        putU32(buffer, riffSize);
        buffer += "WAVE";
        std::int64_t written = 0;
        // Writes the buffered bytes at `written` and moves it on. The buffer must be empty before
        // a body is copied, since bodies are written straight to the same offset.
        const auto flush = [&] {
            writeAll(out.fd(), buffer.data(), buffer.size(), written, temporary);
            written += static_cast<std::int64_t>(buffer.size());
            buffer.clear();
        };
        Handle source(path, O_RDONLY);
        if (!source.isOpen())
            throwErrno("open", path);
        FileWindow window(source.fd(), path);
        // The RIFF size was computed in an earlier pass, so a file of another length would no
        // longer match it.
        if (window.size() != size)
            throw Error::malformed(QStringLiteral("the file changed while it was written"));
        struct stat status {
        };
        if (::fstat(source.fd(), &status) == 0) // the replacement keeps the file's permissions
            static_cast<void>(::fchmod(out.fd(), status.st_mode & 07777));
        std::vector<char> piece;
        walkChunks(window, false, [&](const Chunk &chunk) {
            if (chunk.id == "cue " || chunk.id == "smpl")
                return;
            buffer += chunk.id;
            putU32(buffer, static_cast<std::uint64_t>(chunk.size));
            flush();
            // Copies at most 1 MiB at a time, so memory use does not grow with the audio. A read
            // may return less; both offsets advance by what really arrived.
            for (std::int64_t done = 0; done < chunk.size;) {
                const std::int64_t count = std::min(kCopyBytes, chunk.size - done);
                piece.resize(static_cast<std::size_t>(count));
                const ssize_t n = ::pread(source.fd(), piece.data(),
                                          static_cast<std::size_t>(count), chunk.body + done);
                if (n < 0)
                    throwErrno("read", path);
                if (n == 0)
                    throw Error::malformed(QStringLiteral("the file ended early"));
                writeAll(out.fd(), piece.data(), static_cast<std::size_t>(n), written, temporary);
                written += n;
                done += n;
            }
            // The pad is written as zero whatever the source had, and is added if the source's
            // last chunk lacked it, which agrees with how `writeChunks` counts.
            if (chunk.size % 2 == 1) {
                buffer.push_back('\0');
                flush();
            }
        });
        buffer += chunks;
        flush();
        // Closed and checked before the rename, because some file systems report a failed write
        // only at this point.
        if (!out.close())
            throwErrno("close", temporary);
        if (::rename(QFile::encodeName(temporary).constData(),
                     QFile::encodeName(path).constData()) != 0)
            throwErrno("replace", path);
    } catch (...) {
        out.close();
        static_cast<void>(::unlink(QFile::encodeName(temporary).constData()));
        throw;
    }
}

} // namespace

Error::Error(Kind kind, QString text) : UserFacingError(std::move(text)), m_kind(kind)
{}

Error Error::malformed(const QString &detail)
{
    // The detail is kept apart from the user's text, without the prefix.
    Error error(Kind::malformed, QStringLiteral("Malformed WAV file: ") + detail);
    error.m_detail = detail;
    return error;
}

Error Error::tooManyPoints(std::size_t count)
{
    Error error(Kind::tooManyPoints, QStringLiteral("%1 slice markers exceed the limit of %2")
                                         .arg(count)
                                         .arg(kMaximumCuePoints));
    error.m_count = count;
    return error;
}

Error Error::tooLarge()
{
    return Error(Kind::tooLarge,
                 QStringLiteral("The file would pass the 4 GB a WAV file can hold"));
}

// The readers walk the chunks themselves instead of asking libsndfile (SFC_GET_CUE,
// SFC_GET_INSTRUMENT, SFC_GET_LOOP_INFO), which loses facts these keep: it opens no file without a
// "data" chunk nor one with a short "smpl", "cue " or "acid" chunk, takes the last of two such
// chunks where these take the first, reads a malformed "cue " chunk as no points instead of
// refusing it, and keeps the acid meter in a signed 16-bit field.
std::optional<FileLoop> readLoop(const QString &path)
{
    Handle file(path, O_RDONLY);
    if (!file.isOpen())
        throwErrno("open", path);
    FileWindow window(file.fd(), path);
    std::optional<Chunk> sampler;
    walkChunks(window, false, [&](const Chunk &chunk) {
        if (!sampler && chunk.id == "smpl")
            sampler = chunk;
    });
    // 60 bytes are the header and the first loop record; further loops are not read. A short
    // chunk, a loop count of 0 or an end before the start all mean no loop, while a start equal to
    // the end is accepted.
    if (!sampler || sampler->size < 60)
        return std::nullopt;
    const char *body = window.read(sampler->body, 60);
    if (u32(body + 28) == 0)
        return std::nullopt;
    const std::uint32_t type = u32(body + 40);
    const std::uint32_t start = u32(body + 44);
    const std::uint32_t end = u32(body + 48);
    if (end < start)
        return std::nullopt;
    return FileLoop{start, end, type == 1};
}

FormatInfo readFormat(const QString &path)
{
    Handle file(path, O_RDONLY);
    if (!file.isOpen())
        throwErrno("open", path);
    FileWindow window(file.fd(), path);
    std::optional<Chunk> format;
    FormatInfo info;
    walkChunks(window, false, [&](const Chunk &chunk) {
        if (!format && chunk.id == "fmt ")
            format = chunk;
        info.hasSampler = info.hasSampler || chunk.id == "smpl";
        info.hasData = info.hasData || chunk.id == "data";
    });
    if (!format || format->size < 16)
        throw Error::malformed(QStringLiteral("no fmt chunk"));
    // Reads at most 40 bytes, the length of the extensible format, and at least the 16 that the
    // check above has ensured.
    const std::int64_t count = std::min<std::int64_t>(format->size, 40);
    const char *body = window.read(format->body, count);
    std::uint16_t tag = u16(body);
    // 0xFFFE marks the extensible format, whose real tag is the first two bytes of the sub-format
    // at offset 24. If the chunk is too short to hold it, the tag stays as it is and the file does
    // not count as PCM.
    if (tag == 0xFFFE && count >= 26)
        tag = u16(body + 24);
    info.isPCM = tag == 1;
    info.channels = u16(body + 2);
    info.sampleRate = static_cast<int>(u32(body + 4));
    info.bitsPerSample = u16(body + 14);
    return info;
}

Markers readMarkers(const QString &path)
{
    Handle file(path, O_RDONLY);
    if (!file.isOpen())
        throwErrno("open", path);
    FileWindow window(file.fd(), path);
    std::optional<Chunk> cue;
    std::optional<Chunk> acid;
    walkChunks(window, false, [&](const Chunk &chunk) {
        if (!cue && chunk.id == "cue ")
            cue = chunk;
        if (!acid && chunk.id == "acid")
            acid = chunk;
    });
    Markers markers;
    // Decoded after the walk, so a chunk that runs past the end of the file is reported before any
    // marker is looked at.
    markers.cuePoints = parseCuePoints(window, cue);
    markers.acid = parseAcid(window, acid);
    return markers;
}

// Written by hand: libsndfile writes "cue " and "smpl" only in a header it lays out itself while
// it writes the whole file, so chunks it does not know would not survive and nothing could be
// appended in place.
void writeChunks(std::vector<std::uint64_t> cuePoints, const std::optional<SamplerInfo> &sampler,
                 const QString &path)
{
    // Duplicates go first, so the limit applies to distinct points: 500, 100, 500 counts as two.
    std::sort(cuePoints.begin(), cuePoints.end());
    cuePoints.erase(std::unique(cuePoints.begin(), cuePoints.end()), cuePoints.end());
    if (cuePoints.size() > kMaximumCuePoints)
        throw Error::tooManyPoints(cuePoints.size());
    const std::string chunks = buildChunks(cuePoints, sampler);

    std::int64_t size = 0;
    bool hasOld = false;
    std::uint64_t kept = 0;
    WalkEnd end;
    nlink_t links = 0;
    {
        Handle file(path, O_RDONLY);
        if (!file.isOpen())
            throwErrno("open", path);
        FileWindow window(file.fd(), path);
        size = window.size();
        // Adds up what the surviving chunks will take, each with its 8-byte header and pad. The
        // pad is counted even where the file lacks it, as both ways of writing supply it.
        end = walkChunks(window, true, [&](const Chunk &chunk) {
            if (chunk.id == "cue " || chunk.id == "smpl")
                hasOld = true;
            else
                kept += static_cast<std::uint64_t>(8 + chunk.size + chunk.size % 2);
        });
        // The 4 is the "WAVE" tag. A 16-byte fmt and 1001 bytes of data keep 24 + 1010 = 1034; one
        // cue point adds 36, so the size is 1074. The limit is tested before anything is written.
        const std::uint64_t riffSize = kept + 4 + chunks.size();
        if (riffSize > 0xFFFFFFFFULL)
            throw Error::tooLarge();
        struct stat status {
        };
        if (::fstat(file.fd(), &status) != 0)
            throw Error::malformed(QStringLiteral("cannot read the file's status"));
        links = status.st_nlink;
    }
    const std::uint64_t riffSize = kept + 4 + chunks.size();
    // Appending needs a file with no old chunks to remove, no odd pad to correct and no stray
    // bytes at the end. A file with several hard links is rewritten, so that its other names keep
    // the old content.
    const bool inPlace = !hasOld && !end.nonZeroPad &&
                         (end.position == size || end.position == size + 1) && links == 1;
    if (inPlace)
        appendInPlace(path, size, end.position == size + 1, chunks, riffSize);
    else
        rewriteThroughTemp(path, size, chunks, riffSize);
}

} // namespace quillo::WavCueChunk

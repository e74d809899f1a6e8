#include "LhaArchive.h"

#include "UnpackListing.h"
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <lhasa.h>
#include <memory>
#include <string_view>
#include <unistd.h>

namespace quillo::unpack {

namespace {

// The CRC of LHA members: CRC-16 with the reflected polynomial 0xA001, starting at 0.
class Crc16
{
public:
    void add(const std::uint8_t *bytes, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            m_value =
                static_cast<std::uint16_t>((m_value >> 8) ^ table()[(m_value ^ bytes[i]) & 0xFF]);
    }
    std::uint16_t value() const { return m_value; }

private:
    static const std::array<std::uint16_t, 256> &table()
    {
        static const std::array<std::uint16_t, 256> entries = [] {
            std::array<std::uint16_t, 256> t{};
            for (unsigned n = 0; n < 256; ++n) {
                unsigned c = n;
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
                t[n] = static_cast<std::uint16_t>(c);
            }
            return t;
        }();
        return entries;
    }

    std::uint16_t m_value = 0;
};

int readArchive(void *handle, void *buffer, std::size_t length)
{
    const int fd = *static_cast<int *>(handle);
    const std::size_t wanted = length < INT_MAX ? length : INT_MAX;
    ssize_t got;
    do {
        got = ::read(fd, buffer, wanted);
    } while (got < 0 && errno == EINTR);
    // liblhasa keeps asking at the end of a cut member when told 0: the end is an error there.
    return got > 0 ? static_cast<int>(got) : -1;
}

void keepArchiveOpen(void *)
{}

const LHAInputStreamType kArchiveStream = {readArchive, nullptr, keepArchiveOpen};

struct ReaderDeleter {
    void operator()(LHAReader *reader) const { lha_reader_free(reader); }
};
struct StreamDeleter {
    void operator()(LHAInputStream *stream) const { lha_input_stream_free(stream); }
};

// One pass over the archive's members from its start.
class Pass
{
public:
    explicit Pass(int &archiveFd) : m_fd(archiveFd)
    {
        if (::lseek(archiveFd, 0, SEEK_SET) != 0)
            throw Failure(kCannotReadText);
        m_stream.reset(lha_input_stream_new(&kArchiveStream, &archiveFd));
        if (m_stream)
            m_reader.reset(lha_reader_new(m_stream.get()));
        if (!m_reader)
            throw Failure(kCannotReadText);
        lha_reader_set_dir_policy(m_reader.get(), LHA_READER_DIR_PLAIN);
    }
    // Members as stored, none repeated; nothing at the archive's end. Throws the damaged
    // failure where the members stop before the end: liblhasa reports a header it cannot read
    // (cut or spoilt) as the end.
    LHAFileHeader *next()
    {
        LHAFileHeader *header;
        do {
            header = lha_reader_next_file(m_reader.get());
        } while (header && lha_reader_current_is_fake(m_reader.get()));
        if (!header) {
            checkEnd();
            return nullptr;
        }
        // liblhasa has read the header and nothing past it (its 24-byte lead-in is no longer
        // than any header it takes), so the member's data starts here.
        const off_t dataStart = ::lseek(m_fd, 0, SEEK_CUR);
        if (dataStart < 0)
            throw Failure(kCannotReadText);
        m_membersEnd = static_cast<std::uint64_t>(dataStart) + header->compressed_length;
        return header;
    }
    LHAReader *reader() const { return m_reader.get(); }

private:
    // The members end the file, or the end mark (a zero byte where a header would start)
    // follows them; whatever comes after the mark is padding.
    void checkEnd() const
    {
        struct stat status;
        if (::fstat(m_fd, &status) != 0)
            throw Failure(kCannotReadText);
        const auto size = static_cast<std::uint64_t>(status.st_size);
        if (m_membersEnd == size)
            return;
        std::uint8_t mark = 1;
        if (m_membersEnd > size || ::pread(m_fd, &mark, 1, static_cast<off_t>(m_membersEnd)) != 1 ||
            mark != 0)
            throw Failure(kDamagedText);
    }

    int m_fd;
    // Where the data of the last member read ends.
    std::uint64_t m_membersEnd = 0;
    // Declared after the stream, so the reader that reads from it is freed first.
    std::unique_ptr<LHAInputStream, StreamDeleter> m_stream;
    std::unique_ptr<LHAReader, ReaderDeleter> m_reader;
};

EntryKind kindOf(LHAFileHeader &header)
{
    if (header.symlink_target)
        return EntryKind::Link;
    if (std::strcmp(header.compress_method, LHA_COMPRESS_TYPE_DIR) == 0)
        return EntryKind::Dir;
    if (!lha_decoder_for_name(header.compress_method))
        return EntryKind::Unsupported;
    return EntryKind::File;
}

// The member's path with the letters as stored: liblhasa lower-cases names that are all capitals
// in MS-DOS archives. A component whose upper-case form, but not itself, is in the raw header
// (past its fixed fields) was stored in capitals.
std::string pathOf(const LHAFileHeader &header)
{
    std::string path;
    if (header.path)
        path += header.path;
    if (header.filename)
        path += header.filename;
    constexpr std::size_t fixedFields = 22;
    if (!header.raw_data || header.raw_data_len <= fixedFields)
        return path;
    const std::string_view names(reinterpret_cast<const char *>(header.raw_data) + fixedFields,
                                 header.raw_data_len - fixedFields);
    std::size_t begin = 0;
    while (begin < path.size()) {
        const std::size_t end = std::min(path.find('/', begin), path.size());
        const std::string_view component(path.data() + begin, end - begin);
        std::string upper(component);
        for (char &c : upper) {
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        }
        if (upper != component && names.find(component) == std::string_view::npos &&
            names.find(upper) != std::string_view::npos)
            path.replace(begin, upper.size(), upper);
        begin = end + 1;
    }
    return path;
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }
    // Closes now, so that a failed close is seen.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

void writeAll(int fd, const std::uint8_t *bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw Failure(kCannotWriteText);
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

// Decodes the current member into the new file `name` in the destination, at most its declared
// length; the whole length with the right CRC, or the damaged failure.
void extractMember(LHAReader *reader, const LHAFileHeader &header, int destinationFd,
                   const std::string &name)
{
    FileDescriptor out(::openat(destinationFd, name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.get() < 0)
        throw Failure(kCannotWriteText);
    std::array<std::uint8_t, 65536> buffer;
    Crc16 crc;
    std::size_t left = header.length;
    while (left > 0) {
        const std::size_t got =
            lha_reader_read(reader, buffer.data(), left < buffer.size() ? left : buffer.size());
        if (got == 0)
            break;
        crc.add(buffer.data(), got);
        writeAll(out.get(), buffer.data(), got);
        left -= got;
    }
    if (!out.close())
        throw Failure(kCannotWriteText);
    if (left != 0 || crc.value() != header.crc)
        throw Failure(kDamagedText);
}

} // namespace

std::string extractLha(int archiveFd, int destinationFd)
{
    // First the headers alone: an archive past the caps writes nothing.
    {
        Budget budget;
        Pass pass(archiveFd);
        while (LHAFileHeader *header = pass.next())
            budget.add(header->length);
        if (budget.entries() == 0)
            throw Failure(kDamagedText);
    }

    Budget budget;
    Listing listing;
    Pass pass(archiveFd);
    unsigned fileNumber = 0;
    while (LHAFileHeader *header = pass.next()) {
        budget.add(header->length);
        const EntryKind kind = kindOf(*header);
        const std::string path = pathOf(*header);
        if (kind != EntryKind::File) {
            listing.add(kind, path, std::nullopt);
            continue;
        }
        ++fileNumber;
        extractMember(pass.reader(), *header, destinationFd, std::to_string(fileNumber));
        listing.add(kind, path, fileNumber);
    }
    return listing.json();
}

} // namespace quillo::unpack

/*
 * Plays the device's end of a pseudo-terminal: what a client writes to the terminal is read from
 * the master, cut into commands and logged, and the commands "E" and "R" are answered with a drawn
 * screen. Socket notifiers drive both directions, so the fake reacts while its thread runs an
 * event loop. Output the terminal will not take at once waits in m_pending for the write notifier.
 * The drawing helpers build plain payloads, which frame() escapes and ends.
 */
#include "support/FakeM8.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace quillo::test {

namespace {

// The M8's frames: SLIP framed (END 0xC0; ESC 0xDB, then 0xDC for END or 0xDD for ESC),
// numbers unsigned 16-bit little-endian, colours red, green, blue.
constexpr char kEnd = '\xC0';
constexpr char kEsc = '\xDB';

// Keeps the low 16 bits, low byte first: 480 (0x01E0) becomes E0 01.
void appendU16(QByteArray &bytes, int value)
{
    bytes.append(static_cast<char>(value & 0xFF));
    bytes.append(static_cast<char>((value >> 8) & 0xFF));
}

void appendRgb(QByteArray &bytes, std::uint32_t rgb)
{
    bytes.append(static_cast<char>((rgb >> 16) & 0xFF));
    bytes.append(static_cast<char>((rgb >> 8) & 0xFF));
    bytes.append(static_cast<char>(rgb & 0xFF));
}

// The length of the command starting `bytes`, 0 when more bytes are needed.
qsizetype commandLength(const QByteArray &bytes)
{
    // `bytes` must not be empty; takeCommands() checks that before each call.
    switch (bytes.front()) {
    case 'C':
        return bytes.size() >= 2 ? 2 : 0;
    case 'K':
        if (bytes.size() < 2)
            return 0;
        // The cast matters where char is signed: the byte would compare as -1 and never equal
        // 0xFF. "K" with 0xFF is complete at two bytes, with another value it needs a third.
        if (static_cast<std::uint8_t>(bytes[1]) == 0xFF)
            return 2;
        return bytes.size() >= 3 ? 3 : 0;
    // Unknown letters count as one-byte commands too, so they are logged and cannot block what
    // follows.
    default:
        return 1;
    }
}

} // namespace

FakeM8::FakeM8() : FakeM8(Options{})
{}

FakeM8::FakeM8(Options options) : m_options(std::move(options))
{
    // Raw mode stops the terminal from echoing or translating bytes, which would spoil binary
    // frames.
    termios raw{};
    ::cfmakeraw(&raw);
    char name[128] = {};
    if (::openpty(&m_master, &m_slave, name, &raw, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    m_path = QString::fromLocal8Bit(name);
    watchMaster();
}

FakeM8::FakeM8(int master, QString path) : FakeM8(master, std::move(path), Options{})
{}

FakeM8::FakeM8(int master, QString path, Options options)
    : m_options(std::move(options)), m_path(std::move(path))
{
    char name[128] = {};
    // A duplicate, so closing it leaves the caller's descriptor open. Both share their status
    // flags, so the non-blocking mode set in watchMaster() applies to the caller's as well.
    m_master = ::fcntl(master, F_DUPFD_CLOEXEC, 0);
    if (m_master < 0 || ::ptsname_r(m_master, name, sizeof name) != 0)
        throw std::runtime_error("not the master of a terminal");
    // The slave is opened by the terminal's real name, while m_path keeps the path the caller
    // gave. O_NOCTTY keeps it from becoming the controlling terminal.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0)
        throw std::runtime_error("the terminal's end does not open");
    watchMaster();
}

// The master must not block: readAvailable() reads until nothing is left and would otherwise hang
// there.
void FakeM8::watchMaster()
{
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    m_readNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    QObject::connect(m_readNotifier.get(), &QSocketNotifier::activated,
                     [this] { readAvailable(); });
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Write);
    // Off until output waits, because a writable terminal would wake the event loop again and
    // again.
    m_writeNotifier->setEnabled(false);
    QObject::connect(m_writeNotifier.get(), &QSocketNotifier::activated,
                     [this] { writePending(); });
}

FakeM8::~FakeM8()
{
    closeMaster();
}

int FakeM8::width() const
{
    return m_options.hardware == 3 ? 480 : 320;
}

int FakeM8::height() const
{
    return m_options.hardware == 3 ? 320 : 240;
}

QList<QByteArray> FakeM8::commands(char letter) const
{
    QList<QByteArray> matching;
    for (const QByteArray &command : m_commands) {
        if (command.front() == letter)
            matching.append(command);
    }
    return matching;
}

// The client's bytes then stay in the terminal's buffer, as with a device that has stalled.
void FakeM8::stopReading()
{
    if (m_readNotifier)
        m_readNotifier->setEnabled(false);
}

void FakeM8::resumeReading()
{
    if (m_readNotifier) {
        m_readNotifier->setEnabled(true);
        // Reads at once instead of waiting for the event loop, so commands held back are logged
        // and answered before this returns.
        readAvailable();
    }
}

void FakeM8::closeMaster()
{
    // The notifiers go first, as they must not watch a closed descriptor.
    m_readNotifier.reset();
    m_writeNotifier.reset();
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    // Marks the fake as closed: a second call, such as the destructor's, closes nothing, and
    // writePending() drops its bytes.
    m_master = -1;
    m_slave = -1;
}

void FakeM8::send(const QByteArray &bytes)
{
    // Joins the end of the queue, so bytes still waiting from an earlier send go out first.
    m_pending += bytes;
    writePending();
}

QByteArray FakeM8::screen() const
{
    // System information first: it sets the screen's size, which the background then fills.
    QByteArray stream = frame(systemInfo(m_options.hardware, m_options.major, m_options.minor,
                                         m_options.patch, m_options.fontMode));
    stream += frame(rect(0, 0, width(), height(), m_options.background));
    for (qsizetype i = 0; i < m_options.text.size(); ++i) {
        stream += frame(character(static_cast<std::uint8_t>(m_options.text[i]),
                                  8 + static_cast<int>(i) * textStep(), 10, m_options.textColour,
                                  m_options.background));
    }
    return stream;
}

// Holds no system information and no background, so it draws over the screen already there.
QByteArray FakeM8::trackerScreen() const
{
    const std::uint32_t bg = m_options.background;
    const int step = textStep();
    const QList<QByteArray> lines = {"SONG",
                                     "",
                                     "   0  1  2  3  4  5  6  7",
                                     "00 00 -- 01 -- -- -- -- --",
                                     "01 02 -- 03 -- -- -- -- --",
                                     "02 -- -- -- -- -- -- -- --",
                                     "03 -- -- -- -- -- -- -- --",
                                     "",
                                     "CHAIN 00   PHRASE 01",
                                     "C-4 00 VOL 40 --- 00",
                                     "--- -- --- 00 --- 00",
                                     "E-4 01 PIT 0C --- 00"};
    QByteArray stream;
    for (qsizetype row = 0; row < lines.size(); ++row) {
        const std::uint32_t colour = row == 0 ? 0x60E0FF : (row == 9 ? 0xFFE060 : 0xE0E0E0);
        for (qsizetype column = 0; column < lines[row].size(); ++column) {
            stream +=
                frame(character(static_cast<std::uint8_t>(lines[row][column]),
                                10 + int(column) * step, 30 + int(row) * (step + 4), colour, bg));
        }
    }
    QByteArray samples;
    // One sample per column, from 10 to 32, repeating every 23 columns. At a width of 480 the
    // payload is 1 + 3 + 480 = 484 bytes, just at the limit.
    for (int x = 0; x < width(); ++x)
        samples.append(static_cast<char>(10 + (x * 7 % 23)));
    stream += frame(scope(0x40FF80, samples));
    // A bar two pixels high under text row 3. With a step of 8 that row starts at y 66 and the bar
    // at 74, in the gap before row 4 at 78.
    stream += frame(rect(8, 30 + 3 * (step + 4) + step, 3 * step, 2, 0xFF4060));
    return stream;
}

// Each bad frame still ends with END, so a reader can find the start of the next one.
QByteArray FakeM8::hostileFrames()
{
    // A bad escape (ESC then a byte that is neither 0xDC nor 0xDD).
    QByteArray bytes = QByteArray("\xFE\x01\x00", 3) + kEsc + '\x01' + QByteArray(7, '\0') + kEnd;
    // A rectangle frame of 7 bytes, a length no layout has.
    bytes += frame(rect(1, 1, 2, 2, 0xFF0000).left(7));
    // A scope frame of 500 bytes, over the 484-byte limit.
    bytes += frame(scope(0x00FF00, QByteArray(496, '\x20')));
    return bytes;
}

QByteArray FakeM8::frame(const QByteArray &unescaped)
{
    QByteArray bytes;
    // Room for END and seven escapes; more of them just make the array grow.
    bytes.reserve(unescaped.size() + 8);
    for (const char byte : unescaped) {
        // The payload FE C0 becomes FE DB DC C0: only the closing END appears as a bare C0.
        if (byte == kEnd) {
            bytes.append(kEsc);
            bytes.append('\xDC');
        } else if (byte == kEsc) {
            bytes.append(kEsc);
            bytes.append('\xDD');
        } else {
            bytes.append(byte);
        }
    }
    bytes.append(kEnd);
    return bytes;
}

// 12 bytes: the type, four numbers of two bytes and the colour.
QByteArray FakeM8::rect(int x, int y, int width, int height, std::uint32_t rgb)
{
    QByteArray bytes(1, '\xFE');
    appendU16(bytes, x);
    appendU16(bytes, y);
    appendU16(bytes, width);
    appendU16(bytes, height);
    appendRgb(bytes, rgb);
    return bytes;
}

// Also 12 bytes, so only the first byte tells it from a rectangle.
QByteArray FakeM8::character(std::uint8_t code, int x, int y, std::uint32_t foreground,
                             std::uint32_t background)
{
    QByteArray bytes(1, '\xFD');
    bytes.append(static_cast<char>(code));
    appendU16(bytes, x);
    appendU16(bytes, y);
    appendRgb(bytes, foreground);
    appendRgb(bytes, background);
    return bytes;
}

QByteArray FakeM8::systemInfo(std::uint8_t hardware, std::uint8_t major, std::uint8_t minor,
                              std::uint8_t patch, std::uint8_t fontMode)
{
    QByteArray bytes(1, '\xFF');
    for (const std::uint8_t value : {hardware, major, minor, patch, fontMode})
        bytes.append(static_cast<char>(value));
    return bytes;
}

QByteArray FakeM8::scope(std::uint32_t rgb, const QByteArray &samples)
{
    QByteArray bytes(1, '\xFC');
    appendRgb(bytes, rgb);
    return bytes + samples;
}

void FakeM8::readAvailable()
{
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(m_master, buffer, sizeof buffer);
        if (count > 0) {
            m_received.append(buffer, count);
            // m_received keeps everything read, while takeCommands() eats up m_unparsed.
            m_unparsed.append(buffer, count);
            continue;
        }
        // EAGAIN: read out. EIO: nobody has the terminal open; the fake's own end stays open,
        // so this does not repeat.
        break;
    }
    takeCommands();
}

void FakeM8::takeCommands()
{
    while (!m_unparsed.isEmpty()) {
        const qsizetype length = commandLength(m_unparsed);
        // The start of a command stays in m_unparsed until a later read brings the rest.
        if (length == 0)
            return;
        const QByteArray command = m_unparsed.left(length);
        m_unparsed.remove(0, length);
        // Logged before any answer, so a silent fake records its commands too.
        m_commands.append(command);
        if (command == "E" || command == "R")
            answer();
    }
}

void FakeM8::answer()
{
    // Nothing is sent and m_answers stays as it is.
    if (m_silent)
        return;
    ++m_answers;
    QByteArray stream = screen();
    if (m_hostile) {
        const QByteArray bad = hostileFrames();
        // Bad frames on both sides show whether a reader recovers before the good screen and after
        // it.
        stream = bad + stream + bad;
    }
    send(stream);
}

void FakeM8::writePending()
{
    // Returns before the last line, since closeMaster() has also removed the write notifier.
    if (m_master < 0) {
        m_pending.clear();
        return;
    }
    while (!m_pending.isEmpty()) {
        const ssize_t count =
            ::write(m_master, m_pending.constData(), static_cast<size_t>(m_pending.size()));
        // A full terminal ends up here, and the unsent rest stays queued.
        if (count <= 0)
            break;
        m_pending.remove(0, count);
    }
    // The notifier is on just while bytes wait, and calls this method again once there is room.
    m_writeNotifier->setEnabled(!m_pending.isEmpty());
}

} // namespace quillo::test

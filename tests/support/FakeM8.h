#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

class QSocketNotifier;

namespace quillo::test {

// An M8 on the far side of a pseudo-terminal (raw mode). The app opens `path()` as the M8's
// serial port; the fake records every command it receives and answers "E" and "R" with the
// screen the M8 would draw: its system information, a full-screen background and a line of
// text. It can go silent, stop reading (the terminal fills and writes stall),
// close its end (the device is gone) and mix bad frames in with good ones. Lives on the test's
// thread and works while the event loop runs.
class FakeM8
{
public:
    struct Options {
        std::uint8_t hardware = 2; // 3 is a Model:02 with a 480 × 320 screen
        std::uint8_t major = 4;
        std::uint8_t minor = 0;
        std::uint8_t patch = 2;
        std::uint8_t fontMode = 0;
        std::uint32_t background = 0x101820;
        std::uint32_t textColour = 0xF0F0F0;
        QByteArray text = "QUILLO";
    };

    FakeM8();
    explicit FakeM8(Options options);
    // On a terminal made elsewhere (umockdev's test bed): `master` is its controlling end, left
    // open for its owner (the fake answers on a copy), and `path` the node the app opens.
    FakeM8(int master, QString path);
    FakeM8(int master, QString path, Options options);
    ~FakeM8();
    FakeM8(const FakeM8 &) = delete;
    FakeM8 &operator=(const FakeM8 &) = delete;

    // The terminal the app opens.
    const QString &path() const { return m_path; }
    const Options &options() const { return m_options; }
    int width() const;
    // Columns between characters, wide enough for every font of the screen's size.
    int textStep() const { return width() == 480 ? 13 : 10; }
    int height() const;

    // Every byte received, and the same cut into commands ("E", "C" mask, "K" note velocity,
    // "K" 0xFF ...); a byte that starts no known command stands alone.
    const QByteArray &received() const { return m_received; }
    const QList<QByteArray> &commands() const { return m_commands; }
    // The commands received that start with `letter`.
    QList<QByteArray> commands(char letter) const;
    // How often the fake answered "E" or "R".
    int answers() const { return m_answers; }

    // Silent: no answers (commands are still recorded).
    void setSilent(bool silent) { m_silent = silent; }
    // Hostile: every answer also carries a frame with a bad escape, a frame too short for its
    // command and a frame over the size limit, between the good frames.
    void setHostile(bool hostile) { m_hostile = hostile; }
    // Stops reading: what the app writes piles up until the terminal is full.
    void stopReading();
    void resumeReading();
    // Closes the fake's end of the terminal: the device is gone.
    void closeMaster();
    bool isClosed() const { return m_master < 0; }

    // Sends raw bytes to the app (queued while the terminal is full).
    void send(const QByteArray &bytes);
    // The stream the fake answers "E" and "R" with: system information, background and text.
    QByteArray screen() const;
    // A fuller screen to send after the answer, as the M8 draws a page: rows of text, a scope
    // and a cursor (for pictures of the screen).
    QByteArray trackerScreen() const;
    // The bad frames of hostile mode, one after another.
    static QByteArray hostileFrames();

    // Frame builders: the unescaped frame, then `frame` escapes it and adds the END byte.
    static QByteArray frame(const QByteArray &unescaped);
    static QByteArray rect(int x, int y, int width, int height, std::uint32_t rgb);
    static QByteArray character(std::uint8_t code, int x, int y, std::uint32_t foreground,
                                std::uint32_t background);
    static QByteArray systemInfo(std::uint8_t hardware, std::uint8_t major, std::uint8_t minor,
                                 std::uint8_t patch, std::uint8_t fontMode);
    static QByteArray scope(std::uint32_t rgb, const QByteArray &samples);

private:
    void watchMaster();
    void readAvailable();
    void writePending();
    void takeCommands();
    void answer();

    Options m_options;
    QString m_path;
    int m_master = -1;
    int m_slave = -1; // kept open so the terminal outlives the app's opens
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    QByteArray m_received;
    QByteArray m_unparsed;
    QList<QByteArray> m_commands;
    QByteArray m_pending;
    int m_answers = 0;
    bool m_silent = false;
    bool m_hostile = false;
};

} // namespace quillo::test

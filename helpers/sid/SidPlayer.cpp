#include "SidPlayer.h"

#include <sidplayfp/SidConfig.h>
#include <sidplayfp/SidInfo.h>
#include <sidplayfp/SidTune.h>
#include <sidplayfp/SidTuneInfo.h>
#include <sidplayfp/builders/residfp.h>
#include <sidplayfp/sidplayfp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <sndfile.h>
#include <unistd.h>
#include <utility>

namespace quillo::sid {

namespace {

const char *const kNotATune = "NOT A SID TUNE QUILLO CAN READ";
const char *const kNeedsBasic = "THE TUNE NEEDS THE C64 BASIC ROM, WHICH QUILLO DOES NOT HAVE";
const char *const kDidNotPlay = "THE TUNE DID NOT PLAY";
const char *const kCannotWrite = "COULD NOT WRITE THE WAV FILE";

constexpr long kChunk = 4096;

// One tune in one emulated C64; restarting reloads the tune.
class SidMachine
{
public:
    SidMachine(const std::vector<std::uint8_t> &file, int rate, int song, SidModel model)
        : m_tune(file.data(), std::uint_least32_t(file.size())), m_rate(rate), m_model(model)
    {
        if (file.empty() || long(file.size()) > kLargestTune || !m_tune.getStatus())
            throw SidFailure(kNotATune);
        const SidTuneInfo *info = m_tune.getInfo();
        if (!info)
            throw SidFailure(kNotATune);
        if (info->compatibility() == SidTuneInfo::COMPATIBILITY_BASIC)
            throw SidFailure(kNeedsBasic);
        m_songs = int(info->songs());
        m_voices = 3 * std::max(info->sidChips(), 1);
        m_song = std::clamp(song, 1, std::max(m_songs, 1));
        m_model = resolved(model);
        restart();
    }

    int songs() const { return m_songs; }
    int song() const { return m_song; }
    int voices() const { return m_voices; }
    // The tune's own model is named as the real one its chips have.
    SidModel model() const { return m_model; }
    const std::vector<int> &muted() const { return m_muted; }
    long long frame() const { return m_frame; }

    // Starts the current song over with the current model and mutes, in a fresh machine.
    void restart()
    {
        m_engine.reset();
        m_builder = std::make_unique<ReSIDfpBuilder>("quillo");
        m_engine = std::make_unique<sidplayfp>();
        m_builder->create(m_engine->info().maxsids());
        if (!m_builder->getStatus())
            throw SidFailure(kDidNotPlay);
        SidConfig config;
        config.frequency = std::uint_least32_t(m_rate);
        config.playback = SidConfig::MONO;
        config.samplingMethod = SidConfig::INTERPOLATE;
        config.sidEmulation = m_builder.get();
        config.forceSidModel = m_model != SidModel::tune;
        config.defaultSidModel =
            m_model == SidModel::mos8580 ? SidConfig::MOS8580 : SidConfig::MOS6581;
        if (!m_engine->config(config))
            throw SidFailure(kDidNotPlay);
        m_tune.selectSong(unsigned(m_song));
        if (!m_engine->load(&m_tune))
            throw SidFailure(kDidNotPlay);
        applyMutes();
        m_frame = 0;
    }

    void setSong(int song)
    {
        m_song = song;
        restart();
    }
    void setModel(SidModel model)
    {
        m_model = resolved(model);
        restart();
    }
    // Applied to the playing machine. The chip takes a mute (and its end) at the voice's next
    // control write, so a machine that has played is exact only when started over with them.
    void setMuted(const std::vector<int> &voices)
    {
        m_muted = voices;
        applyMutes();
    }

    // Emulates `frames` mono frames into `into`.
    void play(float *into, long frames)
    {
        m_shorts.resize(std::size_t(frames));
        const std::uint_least32_t got =
            m_engine->play(m_shorts.data(), std::uint_least32_t(frames));
        if (long(got) != frames)
            throw SidFailure(kDidNotPlay);
        for (long i = 0; i < frames; ++i)
            into[i] = float(m_shorts[std::size_t(i)]) / 32768.0f;
        m_frame += frames;
    }

    // Goes to `target` frames from the song's start: back by restarting, then on by emulating.
    void skipTo(long long target)
    {
        if (target < m_frame)
            restart();
        std::vector<float> scratch(kChunk);
        while (m_frame < target)
            play(scratch.data(), long(std::min<long long>(kChunk, target - m_frame)));
    }

    // The tune's own model as the real one, the 6581 where the header names none; it stays the
    // tune's when its chips differ.
    SidModel resolved(SidModel model) const
    {
        if (model != SidModel::tune)
            return model;
        const SidTuneInfo *info = m_tune.getInfo();
        bool all8580 = true;
        bool no8580 = true;
        for (int chip = 0; chip < m_voices / 3; ++chip) {
            const bool is8580 = info->sidModel(unsigned(chip)) == SidTuneInfo::SIDMODEL_8580;
            all8580 = all8580 && is8580;
            no8580 = no8580 && !is8580;
        }
        return all8580 ? SidModel::mos8580 : no8580 ? SidModel::mos6581 : SidModel::tune;
    }

private:
    void applyMutes()
    {
        for (int voice = 0; voice < m_voices; ++voice) {
            const bool muted = std::find(m_muted.begin(), m_muted.end(), voice) != m_muted.end();
            // In this libsidplayfp, true mutes (its documentation says the opposite).
            m_engine->mute(unsigned(voice / 3), unsigned(voice % 3), muted);
        }
    }

    SidTune m_tune;
    std::unique_ptr<ReSIDfpBuilder> m_builder;
    std::unique_ptr<sidplayfp> m_engine; // goes before the builder whose chips it holds
    int m_rate;
    SidModel m_model;
    int m_songs = 1;
    int m_voices = 3;
    int m_song = 1;
    std::vector<int> m_muted;
    long long m_frame = 0;
    std::vector<short> m_shorts;
};

// The most voices a tune has: three chips of three.
constexpr int kMostVoices = 9;

bool writeAll(int socket, const void *data, std::size_t size)
{
    const char *at = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t done = ::send(socket, at, size, MSG_NOSIGNAL);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        at += done;
        size -= std::size_t(done);
    }
    return true;
}

bool readAll(int socket, void *data, std::size_t size)
{
    char *at = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t done = ::read(socket, at, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        at += done;
        size -= std::size_t(done);
    }
    return true;
}

// One order to a machine's process; the play and copy orders are answered.
struct Order {
    char kind = 0; // 'p' play and send, 's' play silently, 'm' mutes, 'c' copy
    std::int32_t count = 0;
    std::int64_t frames = 0;
    std::int32_t voices[kMostVoices] = {};
};

// Sends the copy's end of its socket and its process id.
bool sendCopy(int socket, int end, pid_t pid)
{
    char space[CMSG_SPACE(sizeof(int))] = {};
    iovec part{&pid, sizeof pid};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (end >= 0) {
        message.msg_control = space;
        message.msg_controllen = sizeof space;
        cmsghdr *header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &end, sizeof(int));
    }
    for (;;) {
        const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        return sent == ssize_t(sizeof pid);
    }
}

// The socket end and process id of a copy; -1 for the end when there is none.
int receiveCopy(int socket, pid_t &pid)
{
    char space[CMSG_SPACE(sizeof(int))] = {};
    iovec part{&pid, sizeof pid};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = space;
    message.msg_controllen = sizeof space;
    ssize_t got;
    do
        got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    if (got != ssize_t(sizeof pid))
        return -1;
    const cmsghdr *header = CMSG_FIRSTHDR(&message);
    if (!header || header->cmsg_type != SCM_RIGHTS)
        return -1;
    int end;
    std::memcpy(&end, CMSG_DATA(header), sizeof(int));
    return end;
}

// A machine's process: answers orders on `socket` until its other end closes, which ends it,
// and so every copy, with the process that holds the stream. Copies are that process's children
// too, not this one's, so that it reaps every one.
[[noreturn]] void serveMachine(SidMachine &machine, int socket, std::optional<Order> first = {})
{
    const pid_t owner = ::getppid();
    std::vector<float> audio;
    for (;;) {
        Order order;
        if (first)
            order = *std::exchange(first, std::nullopt);
        else if (!readAll(socket, &order, sizeof order))
            _exit(0);
        try {
            switch (order.kind) {
            case 'p':
            case 's': {
                audio.resize(std::size_t(std::min<std::int64_t>(order.frames, kChunk)));
                for (std::int64_t left = order.frames; left > 0;) {
                    const long step = long(std::min<std::int64_t>(left, kChunk));
                    machine.play(audio.data(), step);
                    if (order.kind == 'p' &&
                        !writeAll(socket, audio.data(), std::size_t(step) * sizeof(float)))
                        _exit(0);
                    left -= step;
                }
                if (order.kind == 's' && !writeAll(socket, "k", 1))
                    _exit(0);
                break;
            }
            case 'm':
                machine.setMuted(std::vector<int>(order.voices, order.voices + order.count));
                break;
            case 'c': {
                int pair[2];
                if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
                    sendCopy(socket, -1, -1);
                    break;
                }
                // fork() as the owner's child: a single-threaded process that only emulates.
                const pid_t pid = pid_t(::syscall(SYS_clone, CLONE_PARENT | SIGCHLD, 0, 0, 0, 0));
                if (pid == 0) {
                    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                    if (::getppid() != owner)
                        _exit(0);
                    // The copy answers on the new socket only.
                    ::dup2(pair[1], socket);
                    ::close(pair[0]);
                    ::close(pair[1]);
                    break;
                }
                ::close(pair[1]);
                const bool sent = sendCopy(socket, pid < 0 ? -1 : pair[0], pid);
                ::close(pair[0]);
                if (!sent)
                    _exit(0);
                break;
            }
            default:
                _exit(1);
            }
        } catch (...) {
            _exit(1);
        }
    }
}

// A machine in a process of its own, so that fork() copies it exactly: a snapshot is a copy
// that waits, and playing on from it is playing a copy of it.
class MachineProcess
{
public:
    // A fresh machine at the song's start; nothing when no process could be made.
    static std::unique_ptr<MachineProcess> start(const std::vector<std::uint8_t> &file, int rate,
                                                 int song, SidModel model,
                                                 const std::vector<int> &muted)
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            throw SidFailure(kDidNotPlay);
        const pid_t owner = ::getpid();
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(pair[0]);
            ::close(pair[1]);
            throw SidFailure(kDidNotPlay);
        }
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != owner)
                _exit(0);
            for (const int signal : {SIGTERM, SIGINT, SIGHUP})
                std::signal(signal, SIG_DFL);
            // Only its own socket and standard error stay open: the owner's pipes end when
            // the owner does.
            ::dup2(pair[1], 3);
            ::close_range(4, ~0U, 0);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            if (null > 2)
                ::close(null);
            try {
                // Made once it is first asked for something, so that a machine that waits for
                // spare time makes itself in it too.
                Order first;
                if (!readAll(3, &first, sizeof first))
                    _exit(0);
                SidMachine machine(file, rate, song, model);
                machine.setMuted(muted);
                serveMachine(machine, 3, first);
            } catch (...) {
                _exit(1);
            }
        }
        ::close(pair[1]);
        return std::unique_ptr<MachineProcess>(new MachineProcess(pair[0], pid, 0, model, muted));
    }

    ~MachineProcess()
    {
        // Nothing of it is kept: it ends at once, whatever it was doing, and is reaped here.
        ::kill(m_pid, SIGKILL);
        ::close(m_socket);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }

    long long frame() const { return m_frame; }
    SidModel model() const { return m_model; }
    const std::vector<int> &muted() const { return m_muted; }
    pid_t pid() const { return m_pid; }
    // Whether it is exactly a machine with `model` and `muted` from the start.
    bool is(SidModel model, const std::vector<int> &muted) const
    {
        return m_exact && model == m_model && muted == m_muted;
    }

    void play(float *into, long frames)
    {
        startPlay(frames);
        finishPlay(into);
    }
    // Plays in two halves, so that machines play side by side.
    void startPlay(long frames)
    {
        settle();
        order('p', frames);
        m_playing = frames;
    }
    void finishPlay(float *into)
    {
        if (!readAll(m_socket, into, std::size_t(m_playing) * sizeof(float)))
            throw SidFailure(kDidNotPlay);
        m_frame += std::exchange(m_playing, 0);
    }
    // Emulates without sound, in two halves, so that machines step side by side; a few steps
    // may be on their way at once.
    void startSkip(long long frames)
    {
        order('s', frames);
        m_steps.push_back(frames);
    }
    void finishSkip()
    {
        char done;
        if (!readAll(m_socket, &done, 1))
            throw SidFailure(kDidNotPlay);
        m_frame += m_steps.front();
        m_steps.pop_front();
    }
    // Takes the steps done without waiting for the rest; whether there were any.
    bool collect()
    {
        bool any = false;
        while (!m_steps.empty()) {
            char done;
            const ssize_t got = ::recv(m_socket, &done, 1, MSG_DONTWAIT);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (got != 1)
                throw SidFailure(kDidNotPlay);
            m_frame += m_steps.front();
            m_steps.pop_front();
            any = true;
        }
        return any;
    }
    void settle()
    {
        while (!m_steps.empty())
            finishSkip();
    }
    std::size_t steps() const { return m_steps.size(); }
    // Where it is once its steps on their way are done.
    long long planned() const
    {
        long long frame = m_frame;
        for (const long long step : m_steps)
            frame += step;
        return frame;
    }
    int socket() const { return m_socket; }
    // Applied to the playing chip, which takes it at the voice's next control write: a machine
    // that has played is no longer exactly one muted from the start.
    void setMuted(const std::vector<int> &voices)
    {
        settle();
        Order sent;
        sent.kind = 'm';
        for (const int voice : voices) {
            if (voice < kMostVoices)
                sent.voices[sent.count++] = voice;
        }
        if (!writeAll(m_socket, &sent, sizeof sent))
            throw SidFailure(kDidNotPlay);
        if (m_frame == 0)
            m_muted = voices;
        else
            m_exact = m_exact && voices == m_muted;
    }
    // An exact copy in a process of its own; nothing when none could be made.
    std::unique_ptr<MachineProcess> copy()
    {
        settle();
        order('c', 0);
        pid_t pid = -1;
        const int end = receiveCopy(m_socket, pid);
        if (end < 0)
            return nullptr;
        return std::unique_ptr<MachineProcess>(
            new MachineProcess(end, pid, m_frame, m_model, m_muted, m_exact));
    }

private:
    MachineProcess(int socket, pid_t pid, long long frame, SidModel model, std::vector<int> muted,
                   bool exact = true)
        : m_socket(socket), m_pid(pid), m_frame(frame), m_model(model), m_muted(std::move(muted)),
          m_exact(exact)
    {}

    void order(char kind, long long frames)
    {
        Order sent;
        sent.kind = kind;
        sent.frames = frames;
        if (!writeAll(m_socket, &sent, sizeof sent))
            throw SidFailure(kDidNotPlay);
    }

    int m_socket;
    pid_t m_pid; // a child of this process, copies included
    long long m_frame;
    SidModel m_model;
    std::vector<int> m_muted;      // from its start
    bool m_exact = true;           // no other mutes since
    std::deque<long long> m_steps; // frames of the silent steps on their way
    long m_playing = 0;            // frames of audio on its way
};

// Frames emulated by one step of work: a few milliseconds of the machine's time.
constexpr long kWorkStep = 4410;
// A machine that takes over from another fades in over this many frames.
constexpr long kHandOver = 256;
// A mute is made exact before the next audio when its machine is this near.
constexpr double kExactAtOnce = 2;
// Seconds of song time between a machine's snapshots, where they are not yet thinned.
constexpr double kSnapshotEvery = 3;
// The most snapshots kept of one song.
constexpr std::size_t kMostSnapshots = 32;
// A machine other than the one heard is this near when it can be brought in step before the
// next audio.
constexpr double kNear = 0.5;
// Solos this near a catch-up's place catch up with it when the machine is heard as their sum.
constexpr double kSoloBeside = 10;
// The most steps one machine has on its way at once.
constexpr std::size_t kStepsAhead = 2;
// How long a gate sleeps, and how late it may wake for a core to have been idle, in µs.
constexpr long kGateSleep = 500;
constexpr long kGateLate = 200;
// How long a prompt wake may have waited behind other work on its core, in µs: a busy core now
// and then runs the idle policy soon after a wake, but never before it has run what it had.
constexpr long kGateWaited = 20;
// Wakes in a row that were prompt for a grant: a busy core gives the idle policy a moment now
// and then.
constexpr int kGatePrompt = 4;
// Frames of a step granted: a few milliseconds of a core.
constexpr long kGrantedStep = 2205;
// The most gates: a step each at once.
constexpr int kMostGates = 8;

// Lets the machines other than the one heard take only time nothing else wants: gates that run
// at the idle policy, one per core this process may use, each granting a step when it wakes at
// once from a short sleep, which it does only where a core has nothing else to run. The machines
// stay at this process's priority, so that one of them is heard as soon as it is wanted.
class IdleGate
{
public:
    IdleGate()
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        const int cores = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
        int wants[2];
        int grants[2];
        if (::pipe2(wants, O_CLOEXEC) != 0)
            throw SidFailure(kDidNotPlay);
        if (::pipe2(grants, O_CLOEXEC | O_NONBLOCK) != 0) {
            ::close(wants[0]);
            ::close(wants[1]);
            throw SidFailure(kDidNotPlay);
        }
        m_wants = wants[1];
        m_grants = grants[0];
        const pid_t owner = ::getpid();
        for (int gate = 0; gate < std::clamp(cores, 1, kMostGates); ++gate) {
            const pid_t pid = ::fork();
            if (pid == 0)
                serve(owner, wants[0], grants[1]);
            if (pid > 0)
                m_gates.push_back(pid);
        }
        ::close(wants[0]);
        ::close(grants[1]);
        if (m_gates.empty()) {
            ::close(m_wants);
            ::close(m_grants);
            throw SidFailure(kDidNotPlay);
        }
    }
    ~IdleGate()
    {
        for (const pid_t gate : m_gates)
            ::kill(gate, SIGKILL);
        for (const pid_t gate : m_gates) {
            while (::waitpid(gate, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        ::close(m_wants);
        ::close(m_grants);
    }

    // Asks for `count` more grants.
    void ask(int count)
    {
        static const char bytes[kMostGates * 4] = {};
        while (count > 0) {
            const int part = std::min<int>(count, int(sizeof bytes));
            if (::write(m_wants, bytes, std::size_t(part)) != part)
                return;
            m_asked += part;
            count -= part;
        }
    }
    int asked() const { return m_asked; }
    // The grants come since the last look.
    int take()
    {
        char got[64];
        int count = 0;
        for (;;) {
            const ssize_t read = ::read(m_grants, got, sizeof got);
            if (read < 0 && errno == EINTR)
                continue;
            if (read <= 0)
                break;
            count += int(read);
        }
        m_asked = std::max(0, m_asked - count);
        return count;
    }
    // Readable once a grant has come.
    int fd() const { return m_grants; }
    const std::vector<pid_t> &processes() const { return m_gates; }
    int gates() const { return int(m_gates.size()); }

private:
    [[noreturn]] static void serve(pid_t owner, int wants, int grants)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != owner)
            _exit(0);
        const sched_param none{};
        if (::sched_setscheduler(0, SCHED_IDLE, &none) != 0)
            _exit(1);
        const auto now = [] {
            timespec at;
            ::clock_gettime(CLOCK_MONOTONIC, &at);
            return at.tv_sec * 1000000L + at.tv_nsec / 1000;
        };
        // The time this process has waited for a core, in µs; -1 where the kernel keeps none.
        const int schedstat = ::open("/proc/self/schedstat", O_RDONLY | O_CLOEXEC);
        const auto waited = [schedstat]() -> long {
            char text[96];
            const ssize_t read = schedstat < 0 ? -1 : ::pread(schedstat, text, sizeof text - 1, 0);
            if (read <= 0)
                return -1;
            text[read] = 0;
            long long ran = 0;
            long long waiting = 0;
            if (std::sscanf(text, "%lld %lld", &ran, &waiting) != 2)
                return -1;
            return long(waiting / 1000);
        };
        // Prompt wakes in a row, across grants: a core left idle stays so for a while.
        int prompt = 0;
        for (;;) {
            char want;
            const ssize_t got = ::read(wants, &want, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                _exit(0);
            for (bool woken = false; !woken || prompt < kGatePrompt; woken = true) {
                const long before = now();
                const long waitedBefore = waited();
                const timespec pause{0, kGateSleep * 1000};
                ::nanosleep(&pause, nullptr);
                const bool onTime = now() - before <= kGateSleep + kGateLate;
                const bool atOnce = waitedBefore < 0 || waited() - waitedBefore <= kGateWaited;
                prompt = onTime && atOnce ? prompt + 1 : 0;
            }
            if (::write(grants, "g", 1) != 1)
                _exit(0);
        }
    }

    std::vector<pid_t> m_gates;
    int m_wants = -1;
    int m_grants = -1;
    int m_asked = 0;
};

// The real model a shadow plays beside one that plays `model`.
SidModel otherModel(SidModel model)
{
    return model == SidModel::mos6581 ? SidModel::mos8580 : SidModel::mos6581;
}

// Plays one machine. Every machine keeps snapshots of itself as it goes (and one at each place
// sought to), thinned with the distance from the playhead; a seek back, a song's loop, a chip
// or mutes the machine needs start from the nearest snapshot at or before the place of a
// machine with that chip and those mutes from the start, else from the song's start, and catch
// up silently, a step at a time. Other machines catch up in the background and then keep in
// step: one muted from the start takes over as soon as it is there, so that a mute, applied to
// the playing machine at once, ends up as a render sounds (when it is near, before the next
// audio); a silent shadow on the other chip takes over when the chip changes.
//
// A single chip's tune also has solos on both chips: machines muted from the start but for one
// voice. The chip takes a mute only at the voice's next control write, so until the exact
// machine takes over, what is heard is the sum of the solos of the voices let in.
class SidStream final : public helper::StreamSource
{
public:
    SidStream(const std::vector<std::uint8_t> &file, int rate, int song, SidModel model, bool solos,
              std::function<int(bool)> spare)
        : m_file(file), m_info(file, rate, song, model), m_rate(rate), m_song(m_info.song()),
          m_withSolos(solos && m_info.voices() == 3), m_spare(std::move(spare))
    {
        if (!m_spare)
            m_gate = std::make_unique<IdleGate>();
        m_machine = MachineProcess::start(m_file, m_rate, m_song, m_info.model(), {});
    }

    int channels() const override { return 1; }
    double seek(double seconds) override
    {
        const long long target = std::llround(seconds * m_rate);
        const SidModel model = m_pendingModel.value_or(m_machine->model());
        const MachineProcess *nearest = startFor(model, target);
        if (model != m_machine->model() || target < m_machine->frame() ||
            (nearest && nearest->frame() > m_machine->frame())) {
            dropFollowers();
            dropSolos();
            m_machine = playingFrom(model, target);
        }
        m_pendingModel.reset();
        m_position = target;
        m_seeking = true;
        m_sought = target;
        keepSought();
        return double(target) / m_rate;
    }
    bool selectSong(int number) override
    {
        if (number < 1 || number > m_info.songs())
            return false;
        dropFollowers();
        dropSolos();
        m_snapshots.clear();
        m_song = number;
        m_machine = MachineProcess::start(m_file, m_rate, m_song,
                                          m_pendingModel.value_or(m_machine->model()), m_muted);
        m_pendingModel.reset();
        m_position = 0;
        m_seeking = true;
        return true;
    }
    // The same place in the song on the other chip. Away from a catch-up the chip played goes on
    // until a machine on the new one is there.
    void selectModel(const std::string &text) override
    {
        SidModel model;
        if (!parseSidModel(text, model))
            return;
        model = m_info.resolved(model);
        m_pendingModel.reset();
        if (model == m_machine->model())
            return;
        if (catchingUp() && m_shadow && m_shadow->is(model, m_muted) &&
            m_shadow->frame() == m_machine->frame()) {
            // The shadow has caught up beside it: it goes on, the machine left is the shadow.
            m_replacement.reset();
            m_former.reset();
            m_leaving.reset();
            std::swap(m_machine, m_shadow);
            if (!m_shadow->is(otherModel(model), m_muted))
                m_shadow.reset();
            return;
        }
        if (catchingUp()) {
            const long long at = std::max(m_position, m_machine->frame());
            dropFollowers();
            m_machine = playingFrom(model, at);
            m_position = at;
            return;
        }
        if (!takeModel(model))
            m_pendingModel = model;
    }
    void setMuted(const std::vector<int> &voices) override
    {
        m_muted = voices;
        m_replacement.reset();
        m_shadow.reset();
        if (catchingUp()) {
            m_leaving.reset();
            m_former.reset();
            if (solosWith(m_machine->model())) {
                // Its solos go on beside it: heard as their sum once there, until the exact
                // machine follows.
                m_machine->setMuted(voices);
                return;
            }
            // Silent anyway: it starts over muted from the start.
            m_machine = playingFrom(m_machine->model(), m_position);
            return;
        }
        if (m_former && m_former->is(m_machine->model(), voices) && bringInStep(m_former.get())) {
            // Back to the mutes before: the machine kept exact with them takes over.
            m_leaving = std::exchange(m_machine, std::move(m_former));
            return;
        }
        if (m_machine->frame() > 0 && m_machine->is(m_machine->model(), m_machine->muted())) {
            if (auto copy = m_machine->copy())
                m_former = std::move(copy);
        }
        m_machine->setMuted(voices);
        makeExact();
    }
    long render(float *into, long frames) override
    {
        while (catchingUp())
            work();
        m_seeking = false;
        if (m_pendingModel && takeModel(*m_pendingModel))
            m_pendingModel.reset();
        if (m_replacement && bringInStep(m_replacement.get()))
            m_leaving = std::exchange(m_machine, std::move(m_replacement));
        if (!m_replacement)
            makeExact(); // after a catch-up from the solos' snapshots
        if (!m_shadow)
            m_shadow = follower(otherModel(m_machine->model()));
        addSolos();
        const SidModel model = m_machine->model();
        Heard now;
        now.summed = !m_machine->is(model, m_muted) && solosNear(model);
        now.machine = m_machine.get();
        now.model = model;
        now.muted = m_muted;
        // The machine and what is heard play, each in its own process at once; the others
        // follow in the time nothing else wants.
        const long long at = m_machine->frame();
        std::vector<MachineProcess *> playing{m_machine.get()};
        const auto add = [&](MachineProcess *machine) {
            if (machine && inStep(machine) &&
                std::find(playing.begin(), playing.end(), machine) == playing.end())
                playing.push_back(machine);
        };
        for (const Heard *heard : {&now, &m_heard}) {
            if (!heard->summed)
                continue;
            for (int voice = 0; voice < 3; ++voice) {
                if (std::find(heard->muted.begin(), heard->muted.end(), voice) ==
                    heard->muted.end())
                    add(solo(heard->model, voice).get());
            }
        }
        add(m_leaving.get());
        if (m_audio.size() < playing.size())
            m_audio.resize(playing.size());
        for (MachineProcess *machine : playing)
            machine->startPlay(frames);
        for (std::size_t i = 0; i < playing.size(); ++i) {
            m_audio[i].resize(std::size_t(frames));
            playing[i]->finishPlay(m_audio[i].data());
        }
        const auto audioOf = [&](const MachineProcess *machine) -> const float * {
            for (std::size_t i = 0; i < playing.size(); ++i) {
                if (playing[i] == machine)
                    return m_audio[i].data();
            }
            return nullptr;
        };
        // What `heard` sounds like in this buffer; false when it did not play.
        const auto sound = [&](const Heard &heard, float *to) {
            if (!heard.summed) {
                const float *from = audioOf(heard.machine);
                if (from)
                    std::copy(from, from + frames, to);
                return from != nullptr;
            }
            std::fill(to, to + frames, 0.0f);
            for (int voice = 0; voice < 3; ++voice) {
                if (std::find(heard.muted.begin(), heard.muted.end(), voice) != heard.muted.end())
                    continue;
                const float *from = audioOf(solo(heard.model, voice).get());
                if (!from)
                    return false;
                for (long i = 0; i < frames; ++i)
                    to[i] += from[i];
            }
            return true;
        };
        sound(now, into);
        const bool same = now.summed == m_heard.summed &&
                          (now.summed ? now.model == m_heard.model && now.muted == m_heard.muted
                                      : now.machine == m_heard.machine);
        m_scratch.resize(std::size_t(frames));
        if (!same && sound(m_heard, m_scratch.data())) {
            // From what was heard to what is.
            const long fade = std::min(frames, kHandOver);
            for (long i = 0; i < fade; ++i) {
                const float mix = float(i + 1) / float(fade + 1);
                into[i] = into[i] * mix + m_scratch[std::size_t(i)] * (1 - mix);
            }
        }
        m_heardExact = now.summed || m_machine->is(model, m_muted);
        m_heard = std::move(now);
        for (MachineProcess *machine : playing) {
            if (machine != m_leaving.get() && machine->frame() == at + frames)
                keep(*machine);
        }
        m_leaving.reset();
        m_position = m_machine->frame();
        return frames;
    }

    bool changeHeard() const override { return m_heardExact && !m_pendingModel; }

    bool catchingUp() const override
    {
        return m_machine->frame() < m_position || (m_seeking && !summedCatchingUp().empty());
    }
    double reached() const override { return double(m_machine->frame()) / m_rate; }
    bool hasWork() const override
    {
        if (catchingUp())
            return true;
        for (const MachineProcess *machine : machines()) {
            if (behind(machine))
                return true;
        }
        return false;
    }
    // A catch-up steps at once; the others wait for a grant or a step done.
    bool workReady() const override
    {
        if (catchingUp() || m_spare)
            return true;
        std::vector<pollfd> waits;
        for (const int fd : waitFds())
            waits.push_back({fd, POLLIN, 0});
        int ready;
        do
            ready = ::poll(waits.data(), waits.size(), 0);
        while (ready < 0 && errno == EINTR);
        if (ready != 0)
            return true;
        // Grants asked for what is late now.
        const_cast<SidStream *>(this)->askGrants();
        return false;
    }
    std::vector<int> waitFds() const override
    {
        std::vector<int> fds;
        if (m_gate)
            fds.push_back(m_gate->fd());
        for (const MachineProcess *machine : machines()) {
            if (machine != m_machine.get() && machine->steps() > 0)
                fds.push_back(machine->socket());
        }
        return fds;
    }
    void work() override
    {
        if (!hasWork())
            return;
        if (!m_shadow)
            m_shadow = follower(otherModel(m_machine->model()));
        addSolos();
        const bool catching = catchingUp();
        const long long target = catching ? m_position : m_machine->frame();
        // The others first, a step each as they are granted one.
        bool done = collectOthers();
        const std::vector<MachineProcess *> started =
            startGranted(target, catching, m_spare ? m_spare(catching) : m_gate->take());
        if (catching) {
            // What is heard catches up with a step always waiting for it: the machine, and
            // the solos near it when it is heard as their sum.
            std::vector<MachineProcess *> heard = summedCatchingUp();
            heard.insert(heard.begin(), m_machine.get());
            for (MachineProcess *machine : heard) {
                // A solo behind the machine makes up for it in longer steps.
                const long long lag =
                    machine == m_machine.get() ? 0 : m_machine->planned() - machine->planned();
                const long long step =
                    std::clamp<long long>(lag + kWorkStep, kWorkStep, 2 * kWorkStep);
                // None waits behind the step after which it is kept, copied with none on
                // their way.
                while (machine->steps() < kStepsAhead && machine->planned() < m_position &&
                       (machine->steps() == 0 || !snapshotDue(*machine, machine->planned())))
                    machine->startSkip(std::min(step, m_position - machine->planned()));
            }
            if (m_gate)
                grantWhileStepping(*m_machine, target);
            for (MachineProcess *machine : heard) {
                if (machine->steps() > 0)
                    machine->finishSkip();
                keep(*machine);
            }
            done = true;
        }
        if (m_spare) {
            // Given their grants, as one.
            for (MachineProcess *machine : started) {
                machine->settle();
                keep(*machine);
            }
            done = done || !started.empty();
        } else if (!done && started.empty()) {
            // Called with nothing ready: waits for what was granted or is on its way.
            std::vector<pollfd> waits;
            for (const int fd : waitFds())
                waits.push_back({fd, POLLIN, 0});
            askGrants();
            while (!waits.empty() && ::poll(waits.data(), waits.size(), -1) < 0 && errno == EINTR) {
            }
        }
        collectOthers();
        keepSought();
        askGrants();
    }

    std::vector<int> processes() const
    {
        std::vector<int> pids;
        if (m_gate)
            pids.insert(pids.end(), m_gate->processes().begin(), m_gate->processes().end());
        for (const MachineProcess *machine : machines())
            pids.push_back(machine->pid());
        if (m_leaving)
            pids.push_back(m_leaving->pid());
        for (const auto &snapshot : m_snapshots)
            pids.push_back(snapshot.machine->pid());
        return pids;
    }
    std::size_t snapshots() const { return m_snapshots.size(); }
    std::size_t lateBesideSolos() const
    {
        std::size_t late = 0;
        for (const MachineProcess *machine : machines()) {
            late += behind(machine) && !isSolo(machine) &&
                    m_machine->frame() - machine->frame() > std::llround(kNear * m_rate);
        }
        return late;
    }

private:
    struct Snapshot {
        std::unique_ptr<MachineProcess> machine;
        bool sought = false; // of a place sought to, which is likely to be sought again
    };
    // What the last buffer was: a machine's own sound or the sum of solos.
    struct Heard {
        bool summed = false;
        const MachineProcess *machine = nullptr; // when not summed
        SidModel model = SidModel::mos6581;
        std::vector<int> muted;
    };

    // Every machine that plays or catches up, the playing one first.
    std::vector<MachineProcess *> machines() const
    {
        std::vector<MachineProcess *> all;
        for (const auto *owned : {&m_machine, &m_replacement, &m_shadow, &m_former}) {
            if (*owned)
                all.push_back(owned->get());
        }
        for (const auto &chip : m_solos) {
            for (const auto &voice : chip) {
                if (voice)
                    all.push_back(voice.get());
            }
        }
        return all;
    }

    bool hasSolos() const { return m_withSolos; }

    // The solos near a catch-up's place behind it when the machine is to be heard as their
    // sum: they catch up with it.
    std::vector<MachineProcess *> summedCatchingUp() const
    {
        std::vector<MachineProcess *> near;
        if (!hasSolos() || m_machine->is(m_machine->model(), m_muted))
            return near;
        for (int voice = 0; voice < 3; ++voice) {
            MachineProcess *machine = solo(m_machine->model(), voice).get();
            if (machine && machine->frame() < m_position &&
                (m_position - machine->frame() <= std::llround(kSoloBeside * m_rate) ||
                 m_machine->frame() - machine->frame() <= std::llround(kNear * m_rate)))
                near.push_back(machine);
        }
        return near;
    }

    // In step with the machine, when it is there or near enough to be brought there at once.
    bool bringInStep(MachineProcess *machine, double near = kNear)
    {
        if (!machine)
            return false;
        const long long at = m_machine->frame();
        if (machine->frame() > at || at - machine->frame() > std::llround(near * m_rate))
            return false;
        machine->settle();
        if (machine->frame() < at) {
            machine->startSkip(at - machine->frame());
            machine->finishSkip();
        }
        return machine->frame() == at;
    }
    // Whether the solos on `model` are there to be heard as their sum.
    bool solosNear(SidModel model)
    {
        if (!hasSolos() || model == SidModel::tune)
            return false;
        for (int voice = 0; voice < 3; ++voice) {
            if (!bringInStep(solo(model, voice).get()))
                return false;
        }
        return true;
    }
    // Plays on on `model` from where the machine is, when a machine on it is there.
    bool takeModel(SidModel model)
    {
        if (m_shadow && m_shadow->is(model, m_muted) && bringInStep(m_shadow.get())) {
            // It has the mutes from its start, so a mute on its way is there already.
            m_replacement.reset();
            m_former.reset();
            m_leaving = std::exchange(m_machine, std::move(m_shadow));
            return true;
        }
        if (!solosNear(model))
            return false;
        // A copy of a solo plays on with the mutes, heard as the sum until it is exact.
        int voice = 0;
        while (voice < 2 && soloMutes(voice) != m_muted)
            ++voice;
        auto copy = solo(model, voice)->copy();
        if (!copy)
            return false;
        m_replacement.reset();
        m_former.reset();
        m_shadow.reset();
        m_leaving = std::exchange(m_machine, std::move(copy));
        m_machine->setMuted(m_muted);
        makeExact();
        return true;
    }
    // The machines other than the heard one that are behind `target`: the playing chip's solos
    // first, which a mute needs at once, then the machines of changes, then the other chip's.
    std::vector<MachineProcess *> lateOthers(long long target) const
    {
        std::vector<MachineProcess *> late;
        const auto add = [&](MachineProcess *machine) {
            if (machine && machine->frame() < target)
                late.push_back(machine);
        };
        const SidModel playing = m_machine->model();
        for (int voice = 0; voice < 3; ++voice)
            add(m_solos[playing == SidModel::mos8580 ? 1 : 0][voice].get());
        for (const auto *owned : {&m_replacement, &m_shadow, &m_former})
            add(owned->get());
        for (int voice = 0; voice < 3; ++voice)
            add(m_solos[playing == SidModel::mos8580 ? 0 : 1][voice].get());
        return late;
    }
    // Takes the steps the others have done; whether there were any.
    bool collectOthers()
    {
        bool any = false;
        for (MachineProcess *machine : machines()) {
            if (machine == m_machine.get() || machine->steps() == 0 || !machine->collect())
                continue;
            any = true;
            if (machine->steps() == 0)
                keep(*machine);
        }
        return any;
    }
    // Starts the steps of the others behind `target`, as many as `grants`; those started.
    std::vector<MachineProcess *> startGranted(long long target, bool catching, int grants)
    {
        std::vector<MachineProcess *> started;
        for (MachineProcess *machine : lateOthers(target)) {
            // Granted by the gates, each takes as many steps as it may have on their way.
            for (std::size_t taken = 0; grants > 0 && taken < (m_spare ? 1 : kStepsAhead);
                 ++taken) {
                // One whose snapshot is due finishes its steps first, to be copied with none
                // on their way.
                if (machine->steps() >= kStepsAhead || machine->planned() >= target ||
                    (machine->steps() > 0 && snapshotDue(*machine)))
                    break;
                // Beside a catch-up, one behind it takes longer steps to keep with it.
                long long step = m_spare ? kWorkStep : kGrantedStep;
                if (catching)
                    step = std::clamp(m_machine->planned() - machine->planned(), step, 2 * step);
                const long long to = std::min(target, machine->planned() + step);
                machine->startSkip(to - machine->planned());
                started.push_back(machine);
                --grants;
            }
        }
        return started;
    }
    // Until `heard` has done its step, the others take theirs as the gates grant them, so that
    // an idle core does not wait for the catch-up.
    void grantWhileStepping(const MachineProcess &heard, long long target)
    {
        while (heard.steps() > 0) {
            std::vector<pollfd> waits{{heard.socket(), POLLIN, 0}};
            for (const int fd : waitFds())
                waits.push_back({fd, POLLIN, 0});
            int ready;
            do
                ready = ::poll(waits.data(), waits.size(), -1);
            while (ready < 0 && errno == EINTR);
            if (ready < 0 || waits.front().revents != 0)
                return;
            collectOthers();
            startGranted(target, true, m_gate->take());
            askGrants();
        }
    }
    // Asks the gate for a grant for each step the others could take now, one per gate at most
    // on their way or asked for: a grant is a core found idle, and a step on it keeps it busy.
    void askGrants()
    {
        if (!m_gate)
            return;
        const bool catching = catchingUp();
        const long long target = catching ? m_position : m_machine->frame();
        int wanted = 0;
        for (const MachineProcess *machine : lateOthers(target)) {
            if (machine->planned() < target)
                wanted += int(kStepsAhead - std::min(kStepsAhead, machine->steps()));
        }
        // The steps granted that are on their way; the solos heard catch up without grants.
        const std::vector<MachineProcess *> heard =
            catching ? summedCatchingUp() : std::vector<MachineProcess *>{};
        int granted = 0;
        for (const MachineProcess *machine : machines()) {
            if (machine != m_machine.get() &&
                std::find(heard.begin(), heard.end(), machine) == heard.end())
                granted += int(machine->steps());
        }
        const int more = std::min(wanted, m_gate->gates() - granted) - m_gate->asked();
        if (more > 0)
            m_gate->ask(more);
    }

    // Whether every solo on `model` is as far as the playing machine, or near enough to catch up
    // with it.
    bool solosWith(SidModel model) const
    {
        if (!hasSolos() || model == SidModel::tune)
            return false;
        for (int voice = 0; voice < 3; ++voice) {
            const MachineProcess *machine = solo(model, voice).get();
            if (!machine)
                return false;
            const long long behind = m_machine->frame() - machine->frame();
            if (behind > std::llround(kNear * m_rate) &&
                m_position - machine->frame() > std::llround(kSoloBeside * m_rate))
                return false;
        }
        return true;
    }
    bool isSolo(const MachineProcess *machine) const
    {
        for (const auto &chip : m_solos) {
            for (const auto &voice : chip) {
                if (voice.get() == machine)
                    return true;
            }
        }
        return false;
    }
    const std::unique_ptr<MachineProcess> &solo(SidModel model, int voice) const
    {
        return m_solos[model == SidModel::mos8580 ? 1 : 0][voice];
    }
    std::unique_ptr<MachineProcess> &solo(SidModel model, int voice)
    {
        return m_solos[model == SidModel::mos8580 ? 1 : 0][voice];
    }
    // Every voice but `voice`.
    static std::vector<int> soloMutes(int voice)
    {
        std::vector<int> muted;
        for (int other = 0; other < 3; ++other) {
            if (other != voice)
                muted.push_back(other);
        }
        return muted;
    }
    bool solosInStep(SidModel model) const
    {
        if (!hasSolos() || model == SidModel::tune)
            return false;
        for (int voice = 0; voice < 3; ++voice) {
            if (!inStep(solo(model, voice).get()))
                return false;
        }
        return true;
    }
    // Solos on both chips, on their way to where the machine plays.
    void addSolos()
    {
        if (!hasSolos())
            return;
        const long long at = std::max(m_position, m_machine->frame());
        for (const SidModel model : {SidModel::mos6581, SidModel::mos8580}) {
            for (int voice = 0; voice < 3; ++voice) {
                if (!solo(model, voice))
                    solo(model, voice) = from(model, soloMutes(voice), at);
            }
        }
    }
    void dropSolos()
    {
        for (auto &chip : m_solos) {
            for (auto &voice : chip)
                voice.reset();
        }
    }
    // A machine muted from the start with the playing one's mutes, where it is not: on its way,
    // or there before the next audio when it is near.
    void makeExact()
    {
        if (m_machine->frame() == 0 || m_machine->is(m_machine->model(), m_muted))
            return;
        m_replacement = follower(m_machine->model());
        bringInStep(m_replacement.get(), kExactAtOnce);
    }

    // The nearest snapshot at or before `frame` of a machine with `model` and `muted` from the
    // start; nothing when there is none.
    const MachineProcess *snapshotFor(SidModel model, const std::vector<int> &muted,
                                      long long frame) const
    {
        const MachineProcess *best = nullptr;
        for (const auto &snapshot : m_snapshots) {
            const MachineProcess &machine = *snapshot.machine;
            if (machine.is(model, muted) && machine.frame() <= frame &&
                (!best || machine.frame() > best->frame()))
                best = &machine;
        }
        return best;
    }
    // A machine on its way to `frame`: a copy of the nearest snapshot, else a fresh one.
    std::unique_ptr<MachineProcess> from(SidModel model, const std::vector<int> &muted,
                                         long long frame)
    {
        if (const MachineProcess *nearest = snapshotFor(model, muted, frame)) {
            if (auto copy = const_cast<MachineProcess *>(nearest)->copy())
                return copy;
        }
        return MachineProcess::start(m_file, m_rate, m_song, model, muted);
    }
    // The snapshot a machine with the mutes on `model` starts from on its way to `frame`: the
    // nearest of one muted so from the start, or the furthest back of the solos' nearest when
    // that is nearer still (the machine is heard as their sum); nothing for the song's start.
    const MachineProcess *startFor(SidModel model, long long frame) const
    {
        const MachineProcess *exact = snapshotFor(model, m_muted, frame);
        if (!hasSolos() || model == SidModel::tune)
            return exact;
        const MachineProcess *solos = nullptr;
        for (int voice = 0; voice < 3; ++voice) {
            const MachineProcess *nearest = snapshotFor(model, soloMutes(voice), frame);
            if (!nearest)
                return exact;
            if (!solos || nearest->frame() < solos->frame())
                solos = nearest;
        }
        return !exact || solos->frame() > exact->frame() ? solos : exact;
    }
    // The machine that plays with the mutes on `model`, on its way to `frame`.
    std::unique_ptr<MachineProcess> playingFrom(SidModel model, long long frame)
    {
        std::unique_ptr<MachineProcess> machine;
        if (const MachineProcess *nearest = startFor(model, frame))
            machine = const_cast<MachineProcess *>(nearest)->copy();
        if (!machine)
            return MachineProcess::start(m_file, m_rate, m_song, model, m_muted);
        if (machine->muted() != m_muted)
            machine->setMuted(m_muted);
        return machine;
    }
    // A machine with the playing one's mutes, on its way to where it plays.
    std::unique_ptr<MachineProcess> follower(SidModel model)
    {
        return from(model, m_muted, std::max(m_position, m_machine->frame()));
    }

    // A snapshot of `machine` where its kind has none in the last stretch, or, when `sought`,
    // none at this very frame.
    // Whether `machine` is to be kept as a snapshot when it is at `frame` (where it is now).
    bool snapshotDue(const MachineProcess &machine, long long frame = -1) const
    {
        if (frame < 0)
            frame = machine.frame();
        if (!machine.is(machine.model(), machine.muted()) || frame == 0)
            return false;
        long long latest = 0;
        for (const auto &snapshot : m_snapshots) {
            const MachineProcess &kept = *snapshot.machine;
            if (kept.is(machine.model(), machine.muted()) && kept.frame() <= frame)
                latest = std::max(latest, kept.frame());
        }
        return frame - latest >= std::llround(kSnapshotEvery * m_rate);
    }
    void keep(MachineProcess &machine, bool sought = false)
    {
        if (!machine.is(machine.model(), machine.muted()))
            return; // muted as it played: a snapshot of it would be no machine muted from the start
        long long latest = 0; // the song's start is as quick as a snapshot
        for (auto &snapshot : m_snapshots) {
            const MachineProcess &kept = *snapshot.machine;
            if (!kept.is(machine.model(), machine.muted()) || kept.frame() > machine.frame())
                continue;
            if (kept.frame() == machine.frame()) {
                snapshot.sought = snapshot.sought || sought;
                return;
            }
            latest = std::max(latest, kept.frame());
        }
        if (machine.frame() == 0 ||
            (!sought && machine.frame() - latest < std::llround(kSnapshotEvery * m_rate)))
            return;
        auto copy = machine.copy();
        if (!copy)
            return;
        m_snapshots.push_back({std::move(copy), sought});
        thin();
    }
    void keepSought()
    {
        if (m_sought >= 0 && m_machine->frame() == m_sought) {
            keep(*m_machine, true);
            m_sought = -1;
        }
    }
    // Over the bound, drops the snapshot whose loss leaves the smallest gap for its distance
    // from the playhead: they grow sparse far from it. Each kind's latest stays while a machine
    // of that kind plays.
    void thin()
    {
        const double every = kSnapshotEvery * m_rate;
        const long long here = m_machine->frame();
        while (m_snapshots.size() > kMostSnapshots) {
            std::size_t worst = 0;
            double worstScore = std::numeric_limits<double>::infinity();
            for (std::size_t i = 0; i < m_snapshots.size(); ++i) {
                const MachineProcess &machine = *m_snapshots[i].machine;
                long long before = 0;
                std::optional<long long> after;
                for (const auto &other : m_snapshots) {
                    const MachineProcess &o = *other.machine;
                    if (&o == &machine || !o.is(machine.model(), machine.muted()))
                        continue;
                    if (o.frame() <= machine.frame())
                        before = std::max(before, o.frame());
                    else if (!after || o.frame() < *after)
                        after = o.frame();
                }
                const bool playing = isPlayed(machine.model(), machine.muted());
                if (!after && playing)
                    continue;
                const double gap = double(after.value_or(machine.frame()) - before);
                double score = gap / (double(std::llabs(here - machine.frame())) + every);
                if (!playing)
                    score /= 4;
                if (m_snapshots[i].sought)
                    score *= 4;
                if (score < worstScore) {
                    worstScore = score;
                    worst = i;
                }
            }
            m_snapshots.erase(m_snapshots.begin() + std::ptrdiff_t(worst));
        }
    }
    bool isPlayed(SidModel model, const std::vector<int> &muted) const
    {
        for (const MachineProcess *machine : machines()) {
            if (machine->is(model, muted))
                return true;
        }
        return false;
    }

    bool behind(const MachineProcess *machine) const
    {
        return machine && machine->frame() < m_machine->frame();
    }
    bool inStep(const MachineProcess *machine) const
    {
        return machine && machine->frame() == m_machine->frame();
    }
    void dropFollowers()
    {
        m_former.reset();
        m_replacement.reset();
        m_shadow.reset();
        m_leaving.reset();
    }

    std::vector<std::uint8_t> m_file;
    // Never played: the tune's songs and chips.
    SidMachine m_info;
    int m_rate;
    int m_song;
    bool m_withSolos;
    // Steps the others may take now, for tests; without it, the gate grants them.
    std::function<int(bool)> m_spare;
    std::unique_ptr<IdleGate> m_gate;
    // A chip changed to, played once a machine on it is there.
    std::optional<SidModel> m_pendingModel;
    bool m_seeking = false; // since a seek or a song, until its audio
    // Snapshots of the current song, by no order.
    std::vector<Snapshot> m_snapshots;
    std::unique_ptr<MachineProcess> m_machine;
    // Muted from its start, on its way to where the machine plays.
    std::unique_ptr<MachineProcess> m_replacement;
    // The other chip, silent, on its way to or in step with the machine.
    std::unique_ptr<MachineProcess> m_shadow;
    // Exact with the mutes before the last one and in step with the machine: a way back to them.
    std::unique_ptr<MachineProcess> m_former;
    // The machine just taken over from, faded out over the next audio.
    std::unique_ptr<MachineProcess> m_leaving;
    // By chip (the 6581, the 8580) and voice.
    std::unique_ptr<MachineProcess> m_solos[2][3];
    Heard m_heard;
    // The last buffer had the mutes asked for, exactly, on the machine's chip.
    bool m_heardExact = false;
    std::vector<std::vector<float>> m_audio; // of the machines that played the last buffer
    std::vector<int> m_muted;
    long long m_position = 0; // the frame the stream stands at
    long long m_sought = -1;  // where a seek goes, kept as a snapshot once reached
    std::vector<float> m_scratch;
};
} // namespace

bool parseSidModel(const std::string &text, SidModel &model)
{
    if (text == "tune")
        model = SidModel::tune;
    else if (text == "6581")
        model = SidModel::mos6581;
    else if (text == "8580")
        model = SidModel::mos8580;
    else
        return false;
    return true;
}

void renderSid(const std::vector<std::uint8_t> &tune, const std::string &output,
               const SidRenderRequest &request)
{
    SidMachine machine(tune, request.rate, request.song, request.model);
    machine.setMuted(request.muted);
    machine.skipTo(std::llround(request.start * request.rate));

    SF_INFO info{};
    info.samplerate = request.rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(output.c_str(), SFM_WRITE, &info);
    if (!file)
        throw SidFailure(kCannotWrite);
    bool written = true;
    try {
        std::vector<float> chunk(kChunk);
        for (long long left = std::llround(request.length * request.rate); left > 0 && written;) {
            const long wanted = long(std::min<long long>(left, kChunk));
            machine.play(chunk.data(), wanted);
            written = sf_writef_float(file, chunk.data(), wanted) == wanted;
            left -= wanted;
        }
    } catch (...) {
        sf_close(file);
        std::remove(output.c_str());
        throw;
    }
    if (sf_close(file) != 0 || !written) {
        std::remove(output.c_str());
        throw SidFailure(kCannotWrite);
    }
}

std::unique_ptr<helper::StreamSource> openSidStream(const std::vector<std::uint8_t> &tune, int rate,
                                                    int song, SidModel model, bool solos,
                                                    std::function<int(bool)> spare)
{
    return std::make_unique<SidStream>(tune, rate, song, model, solos, std::move(spare));
}

void endEveryChild()
{
    // The children of the only thread the stream's process has, read without allocating.
    char path[64] = "/proc/self/task/";
    const auto append = [&path](std::size_t at, long number) {
        char digits[24];
        std::size_t count = 0;
        do
            digits[count++] = char('0' + number % 10);
        while ((number /= 10) > 0);
        while (count > 0)
            path[at++] = digits[--count];
        path[at] = 0;
        return at;
    };
    const std::size_t end = append(std::strlen(path), long(::getpid()));
    std::memcpy(path + end, "/children", 10);
    for (;;) {
        const int list = ::open(path, O_RDONLY | O_CLOEXEC);
        if (list >= 0) {
            char text[4096];
            ssize_t got;
            long pid = 0;
            while ((got = ::read(list, text, sizeof text)) > 0) {
                for (ssize_t i = 0; i < got; ++i) {
                    if (text[i] >= '0' && text[i] <= '9') {
                        pid = pid * 10 + (text[i] - '0');
                    } else if (pid > 0) {
                        ::kill(pid_t(pid), SIGKILL);
                        pid = 0;
                    }
                }
            }
            if (pid > 0)
                ::kill(pid_t(pid), SIGKILL);
            ::close(list);
        }
        // A copy made meanwhile is seen at the next look.
        for (;;) {
            const pid_t reaped = ::waitpid(-1, nullptr, WNOHANG);
            if (reaped < 0 && errno == ECHILD)
                return;
            if (reaped <= 0)
                break;
        }
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
}

std::vector<int> sidStreamProcesses(const helper::StreamSource &source)
{
    return static_cast<const SidStream &>(source).processes();
}

std::size_t sidStreamSnapshots(const helper::StreamSource &source)
{
    return static_cast<const SidStream &>(source).snapshots();
}

std::size_t sidStreamLateBesideSolos(const helper::StreamSource &source)
{
    return static_cast<const SidStream &>(source).lateBesideSolos();
}

} // namespace quillo::sid

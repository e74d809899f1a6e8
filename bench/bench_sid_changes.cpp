// quillo-sid's live source far into a tune, as its server drives it: the time from a voice mute
// until the buffer that carries it is rendered, until the machine muted from the start has taken
// over, and from a chip change until its first buffer, with the shadow on the other chip there and
// before it is (the silent catch-up included); from a seek back a second, a loop back to a place
// sought before, a change back to the chip before and a voice let in again until their first
// buffer, which start from the source's snapshots. Beside them, a bare libsidplayfp emulating
// the same stretch from the song's start. The tune writes its voices every frame, as most players
// do, but for the held-voice cases, whose voices hold their notes: a mute, and a set of mutes never
// played, until the buffer that carries them. Beside them, the steady cost of playing, with the
// solos beside the machine and without. On chosen cores: the first start far in against the bare
// catch-up, alone and beside a busy loop, and a held voice's mute soon after such a start.
// Arguments: seconds into the tune.
#include "chip/SIDFixtures.h"

#include "SidPlayer.h"
#include <benchmark/benchmark.h>
#include <sidplayfp/SidConfig.h>
#include <sidplayfp/SidInfo.h>
#include <sidplayfp/SidTune.h>
#include <sidplayfp/builders/residfp.h>
#include <sidplayfp/sidplayfp.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace quillo;

constexpr long kBuffer = 1024;

// Without `idle`, as if no core were idle during the catch-up: the others wait for the audio.
std::unique_ptr<helper::StreamSource> sourceAt(double seconds, bool rewrites = true,
                                               bool solos = true, bool idle = true)
{
    test::sids::ToneTune tune;
    tune.rewritesControl = rewrites;
    const QByteArray bytes = test::sids::toneTuneBytes(tune);
    auto source = sid::openSidStream(
        std::vector<std::uint8_t>(bytes.begin(), bytes.end()), 44100, 1, sid::SidModel::tune, solos,
        idle ? std::function<int(bool)>() : [](bool catchingUp) { return catchingUp ? 0 : 16; });
    source->seek(seconds);
    while (source->catchingUp())
        source->work();
    return source;
}

void BM_MuteHeard(benchmark::State &state)
{
    const auto source = sourceAt(double(state.range(0)));
    std::vector<float> buffer(kBuffer);
    bool muted = false;
    for (auto _ : state) {
        muted = !muted;
        source->setMuted(muted ? std::vector<int>{1} : std::vector<int>{});
        source->render(buffer.data(), kBuffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_MuteHeard)->Arg(10)->Arg(60)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_MuteTakenOver(benchmark::State &state)
{
    const auto source = sourceAt(double(state.range(0)));
    std::vector<float> buffer(kBuffer);
    bool muted = false;
    for (auto _ : state) {
        muted = !muted;
        source->setMuted(muted ? std::vector<int>{1} : std::vector<int>{});
        while (source->hasWork())
            source->work();
        source->render(buffer.data(), kBuffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_MuteTakenOver)
    ->Arg(10)
    ->Arg(60)
    ->Arg(200)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_ChipChangeHeard(benchmark::State &state)
{
    const auto source = sourceAt(double(state.range(0)));
    std::vector<float> buffer(kBuffer);
    const auto shadowThere = [&] {
        source->render(buffer.data(), kBuffer);
        while (source->hasWork())
            source->work();
    };
    shadowThere();
    bool other = false;
    for (auto _ : state) {
        other = !other;
        source->selectModel(other ? "8580" : "6581");
        while (source->catchingUp())
            source->work();
        source->render(buffer.data(), kBuffer);
        benchmark::DoNotOptimize(buffer.data());
        state.PauseTiming();
        shadowThere();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChipChangeHeard)
    ->Arg(10)
    ->Arg(60)
    ->Arg(200)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// A change that comes before the shadow on the other chip is there starts over and catches up.
void BM_ChipChangeBeforeItsShadow(benchmark::State &state)
{
    const auto source = sourceAt(double(state.range(0)));
    std::vector<float> buffer(kBuffer);
    bool other = false;
    for (auto _ : state) {
        other = !other;
        source->selectModel(other ? "8580" : "6581");
        while (source->catchingUp())
            source->work();
        source->render(buffer.data(), kBuffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_ChipChangeBeforeItsShadow)
    ->Arg(10)
    ->Arg(60)
    ->Arg(200)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Plays to the place, lets the background work end, then times `change` until its first buffer.
template <class Change> void changeHeard(benchmark::State &state, Change change)
{
    const double at = double(state.range(0));
    const auto source = sourceAt(at);
    std::vector<float> buffer(kBuffer);
    const auto settle = [&] {
        source->render(buffer.data(), kBuffer);
        while (source->hasWork())
            source->work();
    };
    settle();
    bool other = false;
    for (auto _ : state) {
        other = !other;
        change(*source, at, other);
        while (source->catchingUp())
            source->work();
        source->render(buffer.data(), kBuffer);
        benchmark::DoNotOptimize(buffer.data());
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
}

void BM_SeekBackHeard(benchmark::State &state)
{
    changeHeard(state, [](helper::StreamSource &source, double at, bool) { source.seek(at - 1); });
}
BENCHMARK(BM_SeekBackHeard)
    ->Arg(10)
    ->Arg(60)
    ->Arg(200)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// To the place sourceAt() sought, as a loop back to the window's start does.
void BM_LoopBackHeard(benchmark::State &state)
{
    changeHeard(state, [](helper::StreamSource &source, double at, bool) { source.seek(at); });
}
BENCHMARK(BM_LoopBackHeard)
    ->Arg(10)
    ->Arg(60)
    ->Arg(200)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// There and back: the way back finds the chip left behind in its snapshots.
void BM_ChipChangeThereAndBackHeard(benchmark::State &state)
{
    changeHeard(state, [](helper::StreamSource &source, double, bool other) {
        source.selectModel(other ? "8580" : "6581");
    });
}
BENCHMARK(BM_ChipChangeThereAndBackHeard)
    ->Arg(10)
    ->Arg(60)
    ->Arg(200)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// A voice muted and let in again: the machine without the mute is exact before the next audio.
void BM_VoiceBackExact(benchmark::State &state)
{
    const auto source = sourceAt(double(state.range(0)));
    std::vector<float> buffer(kBuffer);
    for (auto _ : state) {
        state.PauseTiming();
        source->setMuted({1});
        source->render(buffer.data(), kBuffer);
        state.ResumeTiming();
        source->setMuted({});
        source->render(buffer.data(), kBuffer);
        benchmark::DoNotOptimize(buffer.data());
        state.PauseTiming();
        while (source->hasWork())
            source->work();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_VoiceBackExact)
    ->Arg(10)
    ->Arg(60)
    ->Arg(200)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// A first start far in, until its first buffer: the playing machine catches up with the shadow on
// the other chip beside it, and the solos on the computer's idle cores (second argument 1), the
// solos with no core idle (2), or none (0).
void BM_FirstStartHeard(benchmark::State &state)
{
    std::vector<float> buffer(kBuffer);
    std::vector<std::unique_ptr<helper::StreamSource>> started; // their ends are not timed
    for (auto _ : state) {
        started.push_back(
            sourceAt(double(state.range(0)), true, state.range(1) != 0, state.range(1) != 2));
        started.back()->render(buffer.data(), kBuffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_FirstStartHeard)
    ->Args({10, 1})
    ->Args({60, 1})
    ->Args({200, 1})
    ->Args({200, 2})
    ->Args({200, 0})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Played to the place with the background work done, then `change` until the buffer that
// carries it; `before`, untimed, sets what it changes from.
template <class Before, class Change>
void heldVoiceHeard(benchmark::State &state, Before before, Change change)
{
    const auto source = sourceAt(double(state.range(0)), false);
    std::vector<float> buffer(kBuffer);
    source->render(buffer.data(), kBuffer);
    while (source->hasWork())
        source->work();
    for (auto _ : state) {
        state.PauseTiming();
        before(*source);
        source->render(buffer.data(), kBuffer);
        state.ResumeTiming();
        change(*source);
        source->render(buffer.data(), kBuffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}

void BM_HeldVoiceMuteHeard(benchmark::State &state)
{
    heldVoiceHeard(
        state, [](helper::StreamSource &source) { source.setMuted({}); },
        [](helper::StreamSource &source) { source.setMuted({1}); });
}
BENCHMARK(BM_HeldVoiceMuteHeard)
    ->Arg(10)
    ->Arg(60)
    ->Arg(200)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// Voice 2 let in to voice 3, a set whose machine muted from the start never played.
void BM_HeldVoiceUnmuteHeard(benchmark::State &state)
{
    heldVoiceHeard(
        state,
        [](helper::StreamSource &source) {
            source.setMuted({0, 1});
        },
        [](helper::StreamSource &source) { source.setMuted({0}); });
}
BENCHMARK(BM_HeldVoiceUnmuteHeard)
    ->Arg(10)
    ->Arg(60)
    ->Arg(200)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// Nine changes in a row, of voices and chips, each followed by a buffer, until the buffer after
// the last: the chip ends on the one it did not start on, with mutes never played.
void BM_NineChangesHeard(benchmark::State &state)
{
    const auto startOver = [](helper::StreamSource &source) {
        source.selectModel("6581");
        source.setMuted({});
        while (source.hasWork())
            source.work();
    };
    heldVoiceHeard(state, startOver, [](helper::StreamSource &source) {
        std::vector<float> buffer(kBuffer);
        const std::function<void()> changes[] = {
            [&] { source.selectModel("8580"); }, [&] { source.setMuted({1}); },
            [&] { source.setMuted({1, 2}); },    [&] { source.selectModel("6581"); },
            [&] { source.setMuted({2}); },       [&] { source.setMuted({}); },
            [&] { source.selectModel("8580"); }, [&] { source.setMuted({0, 1}); },
            [&] { source.setMuted({0}); },
        };
        for (const auto &change : changes) {
            change();
            while (source.catchingUp())
                source.work();
            source.render(buffer.data(), kBuffer);
        }
    });
}
BENCHMARK(BM_NineChangesHeard)
    ->Arg(10)
    ->Arg(60)
    ->Arg(200)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Processor seconds, user and system, that `pids` have used so far.
double processorSeconds(const std::vector<int> &pids)
{
    double ticks = 0;
    for (const int pid : pids) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        const std::string line((std::istreambuf_iterator<char>(stat)), {});
        const std::size_t after = line.rfind(')');
        if (after == std::string::npos)
            continue;
        std::istringstream fields(line.substr(after + 2));
        std::string field;
        for (int i = 3; i < 14 && fields >> field; ++i) {
        }
        double user = 0;
        double system = 0;
        fields >> user >> system;
        ticks += user + system;
    }
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

// Ten seconds of audio 60 s into the tune, in buffers, with the background work done: the wall
// time, and the processor time of all the source's processes per second of audio
// ("processor_per_audio_s"). Argument: 1 with the solos beside the machine, 0 without.
void BM_SteadyPlay(benchmark::State &state)
{
    const auto source = sourceAt(60, false, state.range(0) != 0);
    std::vector<float> buffer(kBuffer);
    source->render(buffer.data(), kBuffer);
    while (source->hasWork())
        source->work();
    constexpr int kBuffers = 10 * 44100 / kBuffer;
    double used = 0;
    for (auto _ : state) {
        const std::vector<int> pids = sid::sidStreamProcesses(*source);
        const double from = processorSeconds(pids);
        for (int i = 0; i < kBuffers; ++i)
            source->render(buffer.data(), kBuffer);
        benchmark::DoNotOptimize(buffer.data());
        used += processorSeconds(pids) - from;
    }
    state.counters["processor_per_audio_s"] =
        used / (double(state.iterations()) * kBuffers * kBuffer / 44100);
}
BENCHMARK(BM_SteadyPlay)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// libsidplayfp alone, as the helper makes its samples (reSIDfp, interpolated), from the tune's
// start through `seconds`.
void bareCatchUp(const QByteArray &bytes, long long seconds, std::vector<short> &scratch)
{
    SidTune sid(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                std::uint_least32_t(bytes.size()));
    ReSIDfpBuilder builder("bench");
    sidplayfp engine;
    builder.create(engine.info().maxsids());
    SidConfig config;
    config.frequency = 44100;
    config.playback = SidConfig::MONO;
    config.samplingMethod = SidConfig::INTERPOLATE;
    config.sidEmulation = &builder;
    engine.config(config);
    sid.selectSong(1);
    engine.load(&sid);
    for (long long left = seconds * 44100; left > 0;) {
        const long step = long(std::min<long long>(left, 4096));
        engine.play(scratch.data(), std::uint_least32_t(step));
        left -= step;
    }
}

// libsidplayfp alone, with reSIDfp, from the song's start to the place: what a catch-up costs.
void BM_BareCatchUp(benchmark::State &state)
{
    test::sids::ToneTune tune;
    tune.rewritesControl = true;
    const QByteArray bytes = test::sids::toneTuneBytes(tune);
    std::vector<short> scratch(4096);
    for (auto _ : state) {
        bareCatchUp(bytes, state.range(0), scratch);
        benchmark::DoNotOptimize(scratch.data());
    }
}
BENCHMARK(BM_BareCatchUp)->Arg(10)->Arg(60)->Arg(200)->Iterations(3)->Unit(benchmark::kMillisecond);

// The cores from the first this process may use, `count` of them, or none when it has fewer.
std::optional<cpu_set_t> firstCores(int count)
{
    cpu_set_t mine;
    if (::sched_getaffinity(0, sizeof mine, &mine) != 0 || CPU_COUNT(&mine) < count)
        return std::nullopt;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    for (int core = 0; count > 0 && core < CPU_SETSIZE; ++core) {
        if (CPU_ISSET(core, &mine)) {
            CPU_SET(core, &chosen);
            --count;
        }
    }
    return chosen;
}

// This thread on `cores` for its life, and the processes it starts with it.
class OnCores
{
public:
    explicit OnCores(const cpu_set_t &cores)
    {
        ::sched_getaffinity(0, sizeof m_before, &m_before);
        ::sched_setaffinity(0, sizeof cores, &cores);
    }
    ~OnCores() { ::sched_setaffinity(0, sizeof m_before, &m_before); }

private:
    cpu_set_t m_before;
};

// A process that spins on the cores it is started on until it is ended.
class BusyLoop
{
public:
    BusyLoop() : m_pid(::fork())
    {
        if (m_pid == 0) {
            for (;;)
                asm volatile("");
        }
    }
    ~BusyLoop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid;
};

// On one core (the first this process may use), beside a busy loop on it as well with the second
// argument 1: the first start at the first argument's seconds until its first buffer (0), or a
// bare libsidplayfp catch-up of the same stretch (1), for the ratio of the two in one run.
void BM_FirstStartOnOneCore(benchmark::State &state)
{
    const std::optional<cpu_set_t> core = firstCores(1);
    const OnCores pinned(*core);
    std::optional<BusyLoop> busy;
    if (state.range(1) != 0)
        busy.emplace();
    test::sids::ToneTune tune;
    tune.rewritesControl = true;
    const QByteArray bytes = test::sids::toneTuneBytes(tune);
    std::vector<float> buffer(kBuffer);
    std::vector<short> scratch(4096);
    for (auto _ : state) {
        if (state.range(2) == 0) {
            auto source = sourceAt(double(state.range(0)));
            source->render(buffer.data(), kBuffer);
            benchmark::DoNotOptimize(buffer.data());
            state.PauseTiming();
            source.reset();
            state.ResumeTiming();
            continue;
        }
        bareCatchUp(bytes, state.range(0), scratch);
        benchmark::DoNotOptimize(scratch.data());
    }
}
BENCHMARK(BM_FirstStartOnOneCore)
    ->ArgNames({"s", "busy", "bare"})
    ->Args({200, 0, 0})
    ->Args({200, 0, 1})
    ->Args({200, 1, 0})
    ->Args({200, 1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The level of the tone at `hz` in `samples`.
double levelAt(const float *samples, long count, double hz)
{
    double re = 0;
    double im = 0;
    for (long i = 0; i < count; ++i) {
        const double phase = 2 * M_PI * hz * double(i) / 44100;
        re += samples[i] * std::cos(phase);
        im -= samples[i] * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / double(count);
}

// On the first `cores` cores, a start 200 s into the held-voice tune as the helper's server
// plays it, buffer by buffer at the audio's pace with the other machines' work between; 3 s
// after its first audio voice 2 is muted: the time until the first buffer without it
// ("mute_heard_s", 60 when not within a minute), then let in again, until the first buffer with
// it ("unmute_heard_s"), and until the first audio ("start_s").
void BM_HeldVoiceMuteAfterAStart(benchmark::State &state)
{
    const std::optional<cpu_set_t> cores = firstCores(int(state.range(0)));
    if (!cores) {
        state.SkipWithError("fewer cores");
        return;
    }
    const OnCores pinned(*cores);
    using Clock = std::chrono::steady_clock;
    const double voice2 = test::sids::pitchHz(0x18);
    double heardIn = 0;
    double backIn = 0;
    double startedIn = 0;
    for (auto _ : state) {
        const Clock::time_point began = Clock::now();
        test::sids::ToneTune tune;
        const QByteArray bytes = test::sids::toneTuneBytes(tune);
        const auto source = sid::openSidStream(
            std::vector<std::uint8_t>(bytes.begin(), bytes.end()), 44100, 1, sid::SidModel::tune);
        source->seek(200);
        while (source->catchingUp())
            source->work();
        const Clock::time_point first = Clock::now();
        std::vector<float> buffer(kBuffer);
        const auto every = std::chrono::microseconds(kBuffer * 1000000L / 44100);
        Clock::time_point next = first;
        std::optional<Clock::time_point> muted;
        std::optional<Clock::time_point> unmuted;
        double before = 0;
        for (;;) {
            const Clock::time_point now = Clock::now();
            if (now >= next) {
                source->render(buffer.data(), kBuffer);
                next += every;
                const double level = levelAt(buffer.data(), kBuffer, voice2);
                if (!muted) {
                    before = std::max(before, level);
                    if (now - first >= std::chrono::seconds(3)) {
                        source->setMuted({1});
                        muted = Clock::now();
                    }
                } else if (!unmuted) {
                    if (level < 0.1 * before || now - *muted > std::chrono::seconds(60)) {
                        heardIn += std::chrono::duration<double>(now - *muted).count();
                        source->setMuted({});
                        unmuted = Clock::now();
                    }
                } else if (level > 0.5 * before || now - *unmuted > std::chrono::seconds(60)) {
                    backIn += std::chrono::duration<double>(now - *unmuted).count();
                    break;
                }
                continue;
            }
            if (source->hasWork() && source->workReady()) {
                source->work();
                continue;
            }
            std::vector<pollfd> waits;
            for (const int fd : source->waitFds())
                waits.push_back({fd, POLLIN, 0});
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - now);
            ::poll(waits.data(), waits.size(), int(left.count()) + 1);
        }
        startedIn += std::chrono::duration<double>(first - began).count();
    }
    state.counters["mute_heard_s"] = heardIn / double(state.iterations());
    state.counters["unmute_heard_s"] = backIn / double(state.iterations());
    state.counters["start_s"] = startedIn / double(state.iterations());
}
BENCHMARK(BM_HeldVoiceMuteAfterAStart)
    ->ArgName("cores")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();

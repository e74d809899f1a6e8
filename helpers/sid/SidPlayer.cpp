#include "SidPlayer.h"

#include <sidplayfp/SidConfig.h>
#include <sidplayfp/SidInfo.h>
#include <sidplayfp/SidTune.h>
#include <sidplayfp/SidTuneInfo.h>
#include <sidplayfp/builders/residfp.h>
#include <sidplayfp/sidplayfp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sndfile.h>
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

// Frames emulated by one step of work: a few milliseconds of the machine's time.
constexpr long kWorkStep = 4410;
// A machine that takes over from another fades in over this many frames.
constexpr long kHandOver = 256;
// Up to this many seconds into the song a mute is made exact before the next audio.
constexpr double kExactAtOnce = 2;

// The real model a shadow plays beside one that plays `model`.
SidModel otherModel(SidModel model)
{
    return model == SidModel::mos6581 ? SidModel::mos8580 : SidModel::mos6581;
}

// Plays one machine. A seek back, a song, or a chip whose shadow is not there yet starts it over
// and it catches up silently, a step at a time. Other machines start from the song's start,
// catch up with it in the background and then keep in step: one muted from the start takes over
// as soon as it is there, so that a mute, applied to the playing machine at once, ends up as a
// render sounds (near the song's start, where that is quick, before the next audio); a silent
// shadow on the other chip takes over when the chip changes.
class SidStream final : public helper::StreamSource
{
public:
    SidStream(const std::vector<std::uint8_t> &file, int rate, int song, SidModel model)
        : m_file(file), m_machine(std::make_unique<SidMachine>(file, rate, song, model)),
          m_rate(rate)
    {}

    int channels() const override { return 1; }
    double seek(double seconds) override
    {
        const long long target = std::llround(seconds * m_rate);
        if (target < m_machine->frame())
            startOver();
        m_position = target;
        return double(target) / m_rate;
    }
    bool selectSong(int number) override
    {
        if (number < 1 || number > m_machine->songs())
            return false;
        dropFollowers();
        m_machine->setSong(number);
        m_position = 0;
        return true;
    }
    // The same place in the song on the other chip.
    void selectModel(const std::string &text) override
    {
        SidModel model;
        if (!parseSidModel(text, model))
            return;
        model = m_machine->resolved(model);
        if (!catchingUp() && model == m_machine->model())
            return;
        if (!catchingUp() && m_shadow && m_shadow->model() == model && inStep(m_shadow.get())) {
            // It has the mutes from its start, so a mute on its way is there already.
            m_replacement.reset();
            m_leaving = std::exchange(m_machine, std::move(m_shadow));
            return;
        }
        dropFollowers();
        m_machine->setModel(model);
    }
    void setMuted(const std::vector<int> &voices) override
    {
        m_replacement.reset();
        m_shadow.reset();
        if (catchingUp()) {
            // Silent anyway: it starts over muted from the start.
            m_leaving.reset();
            m_machine->setMuted(voices);
            m_machine->restart();
            return;
        }
        m_machine->setMuted(voices);
        if (m_machine->frame() == 0)
            return;
        m_replacement = follower(m_machine->model());
        if (m_machine->frame() <= std::llround(kExactAtOnce * m_rate)) {
            while (hasWork())
                work();
        }
    }
    long render(float *into, long frames) override
    {
        while (catchingUp())
            work();
        if (inStep(m_replacement.get()))
            m_leaving = std::exchange(m_machine, std::move(m_replacement));
        const long long at = m_machine->frame();
        if (inStep(m_leaving.get()))
            handOver(into, frames);
        else
            m_machine->play(into, frames);
        m_leaving.reset();
        if (!m_shadow)
            m_shadow = follower(otherModel(m_machine->model()));
        if (m_shadow->frame() == at) {
            m_scratch.resize(std::size_t(frames));
            m_shadow->play(m_scratch.data(), frames);
        }
        m_position = m_machine->frame();
        return frames;
    }

    bool catchingUp() const override { return m_machine->frame() < m_position; }
    bool hasWork() const override
    {
        return catchingUp() || behind(m_replacement.get()) || behind(m_shadow.get());
    }
    void work() override
    {
        SidMachine &late = catchingUp()                  ? *m_machine
                           : behind(m_replacement.get()) ? *m_replacement
                                                         : *m_shadow;
        const long long target = catchingUp() ? m_position : m_machine->frame();
        m_scratch.resize(std::size_t(kWorkStep));
        late.play(m_scratch.data(), long(std::min<long long>(kWorkStep, target - late.frame())));
    }

private:
    // A machine from the song's start with the playing one's mutes.
    std::unique_ptr<SidMachine> follower(SidModel model) const
    {
        auto machine = std::make_unique<SidMachine>(m_file, m_rate, m_machine->song(), model);
        machine->setMuted(m_machine->muted());
        return machine;
    }
    bool behind(const SidMachine *machine) const
    {
        return machine && machine->frame() < m_machine->frame();
    }
    bool inStep(const SidMachine *machine) const
    {
        return machine && machine->frame() == m_machine->frame();
    }
    void dropFollowers()
    {
        m_replacement.reset();
        m_shadow.reset();
        m_leaving.reset();
    }
    void startOver()
    {
        dropFollowers();
        m_machine->restart();
    }

    // Plays both machines and fades from the one that played to the one that takes over.
    void handOver(float *into, long frames)
    {
        m_scratch.resize(std::size_t(frames));
        m_leaving->play(m_scratch.data(), frames);
        m_machine->play(into, frames);
        const long fade = std::min(frames, kHandOver);
        for (long i = 0; i < fade; ++i) {
            const float mix = float(i + 1) / float(fade + 1);
            into[i] = into[i] * mix + m_scratch[std::size_t(i)] * (1 - mix);
        }
    }

    std::vector<std::uint8_t> m_file;
    std::unique_ptr<SidMachine> m_machine;
    // Muted from its start, on its way to where the machine plays.
    std::unique_ptr<SidMachine> m_replacement;
    // The other chip, silent, on its way to or in step with the machine.
    std::unique_ptr<SidMachine> m_shadow;
    // The machine just taken over from, faded out over the next audio.
    std::unique_ptr<SidMachine> m_leaving;
    int m_rate;
    long long m_position = 0; // the frame the stream stands at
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
                                                    int song, SidModel model)
{
    return std::make_unique<SidStream>(tune, rate, song, model);
}

} // namespace quillo::sid

/*
 * Reads tracker modules with two libraries: libopenmpt plays them for renders and live streams,
 * and libxmp gives access to their raw samples. The info, render and stream functions go through
 * openModule first, so data libopenmpt refuses ends in a RenderFailure before any output is made.
 * ModuleSamples owns the libxmp context its sample pointers lead into, and must outlive their use.
 * Every WAV file passes through WavWriter, which keeps the file only after finish has succeeded.
 */
#include "ModuleRender.h"

#include "HelperText.h"
#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <sndfile.h>
#include <streambuf>
#include <xmp.h>

namespace quillo::render {

namespace {

const char *const kNotAModule = "NOT A MODULE QUILLO CAN READ";
const char *const kCannotWrite = "COULD NOT WRITE THE WAV FILE";

// Swallows libopenmpt's log: standard error carries only our own failure line.
class NullBuffer : public std::streambuf
{
protected:
    // Returning the character tells the stream that it was written, so logging goes on without an
    // error state.
    int overflow(int c) override { return c; }
};

std::ostream &quietLog()
{
    // Both objects are static because the module may log for as long as it lives, well after
    // openModule has returned. The buffer comes first, as the stream points to it.
    static NullBuffer buffer;
    static std::ostream log(&buffer);
    return log;
}

std::unique_ptr<openmpt::module_ext> openModule(const std::vector<std::byte> &module)
{
    try {
        // Without sample sync a seek silences notes that began before the new position.
        return std::make_unique<openmpt::module_ext>(
            module, quietLog(), std::map<std::string, std::string>{{"seek.sync_samples", "1"}});
    } catch (const std::exception &) {
        throw RenderFailure(kNotAModule);
    }
}

// get_interface returns null when the library lacks the extension, so callers must check the
// result.
openmpt::ext::interactive *interactiveOf(openmpt::module_ext &module)
{
    return static_cast<openmpt::ext::interactive *>(
        module.get_interface(openmpt::ext::interactive_id));
}

// Sets every channel, not just the listed ones: the list replaces the earlier mutes, and an empty
// one unmutes all. Numbers past the last channel match nothing and are ignored.
void setMutes(openmpt::module_ext &module, const std::vector<int> &muted)
{
    openmpt::ext::interactive *interactive = interactiveOf(module);
    if (!interactive)
        return;
    const int channels = module.get_num_channels();
    for (int channel = 0; channel < channels; ++channel) {
        const bool mute = std::find(muted.begin(), muted.end(), channel) != muted.end();
        interactive->set_channel_mute_status(channel, mute);
    }
}

// The playback rate of a sample at the middle C of its instrument: 8363 Hz shifted by the
// transpose (semitones) and the finetune (1/128 semitone).
int sampleRate(int transpose, int finetune)
{
    // Twelve semitones double the rate: transpose 12 with finetune 0 gives 16726 Hz, and 0 with 0
    // gives 8363 Hz.
    return int(std::lround(8363.0 * std::exp2((transpose + finetune / 128.0) / 12.0)));
}

// The libraries' name fields are fixed arrays, so the length is bounded by `capacity` in case no
// terminator is found. A name of spaces alone becomes empty, which lets the instrument's name take
// its place.
std::string trimmedName(const char *name, std::size_t capacity)
{
    std::string text(name, strnlen(name, capacity));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    return text;
}

// An open libsndfile file that is closed, and on failure removed, when it goes away.
class WavWriter
{
public:
    WavWriter(const std::string &path, int format, int channels, int rate) : m_path(path)
    {
        SF_INFO info{};
        info.format = format;
        info.channels = channels;
        info.samplerate = rate;
        // When this fails the constructor throws, and the destructor does not run for an object
        // never fully built. Nothing is closed or removed in that case.
        m_file = sf_open(path.c_str(), SFM_WRITE, &info);
        if (!m_file)
            throw RenderFailure(kCannotWrite);
    }
    // Without a successful finish, as when an exception passes through, the partial file is closed
    // and then deleted.
    ~WavWriter()
    {
        if (m_file)
            sf_close(m_file);
        if (!m_done)
            std::remove(m_path.c_str());
    }
    // A copy would close the same handle twice and could delete a file the other object had
    // finished.
    WavWriter(const WavWriter &) = delete;
    WavWriter &operator=(const WavWriter &) = delete;

    SNDFILE *file() const { return m_file; }
    void check(sf_count_t written, sf_count_t wanted) const
    {
        if (written != wanted)
            throw RenderFailure(kCannotWrite);
    }
    // Closing can still fail, since libsndfile completes the header then. The handle is cleared
    // before the throw so that the destructor does not close it again, and m_done stays false so
    // that it removes the file.
    void finish()
    {
        const int closed = sf_close(m_file);
        m_file = nullptr;
        if (closed != 0)
            throw RenderFailure(kCannotWrite);
        m_done = true;
    }

private:
    std::string m_path;
    SNDFILE *m_file = nullptr;
    bool m_done = false;
};

// Seeks directly and keeps the base class's defaults for catching up, so the server never owes
// frames for this source and answers each request at once.
class ModuleStream final : public helper::StreamSource
{
public:
    ModuleStream(std::unique_ptr<openmpt::module_ext> module, int rate, int channels)
        : m_module(std::move(module)), m_rate(rate), m_channels(channels)
    {}

    int channels() const override { return m_channels; }
    // Returns the position libopenmpt really reached, which can differ from the one asked for; the
    // server counts its frames from it.
    double seek(double seconds) override { return m_module->set_position_seconds(seconds); }
    bool selectSong(int number) override
    {
        // Songs count from 1 here and subsongs from 0 in libopenmpt, so song 1 selects subsong 0.
        if (number < 1 || number > m_module->get_num_subsongs())
            return false;
        m_module->select_subsong(number - 1);
        return true;
    }
    void setMuted(const std::vector<int> &voices) override { setMutes(*m_module, voices); }
    long render(float *into, long frames) override
    {
        // A count of 0 from libopenmpt means the song is over, which is what the server takes as
        // the end. Any channel count but 2 is read as mono.
        const std::size_t count = std::size_t(frames);
        return long(m_channels == 2 ? m_module->read_interleaved_stereo(m_rate, count, into)
                                    : m_module->read(m_rate, count, into));
    }

private:
    std::unique_ptr<openmpt::module_ext> m_module;
    int m_rate;
    int m_channels;
};

} // namespace

// A module libxmp cannot load is no error here: the list stays empty and m_context null, which
// callers that care must check for.
ModuleSamples::ModuleSamples(const std::vector<std::byte> &module)
{
    xmp_context context = xmp_create_context();
    if (!context)
        return;
    // libxmp takes a non-const pointer but only reads.
    if (xmp_load_module_from_memory(context, const_cast<std::byte *>(module.data()),
                                    long(module.size())) != 0) {
        xmp_free_context(context);
        return;
    }
    // Kept until the destructor, because each SampleFacts::data points into memory of this context
    // and is not copied.
    m_context = context;
    xmp_module_info info{};
    xmp_get_module_info(context, &info);
    const xmp_module &loaded = *info.mod;
    for (int index = 0; index < loaded.smp; ++index) {
        const xmp_sample &sample = loaded.xxs[index];
        if (sample.len <= 0 || !sample.data || (sample.flg & XMP_SAMPLE_SYNTH))
            continue;
        SampleFacts facts;
        // Numbers count from 1 and include the skipped slots: if the second of three is empty, the
        // list holds 1 and 3.
        facts.index = index + 1;
        facts.name = trimmedName(sample.name, sizeof sample.name);
        facts.frames = sample.len;
        facts.bits = (sample.flg & XMP_SAMPLE_16BIT) ? 16 : 8;
        facts.data = sample.data;
        // A loop counts only when 0 <= start < end <= length, so the readers of loopStart and
        // loopEnd need no range checks. A sample flagged as looped with start and end both 0 is
        // treated as unlooped.
        facts.loop = (sample.flg & XMP_SAMPLE_LOOP) && sample.lps >= 0 && sample.lps < sample.lpe &&
                     sample.lpe <= sample.len;
        if (facts.loop) {
            facts.loopStart = sample.lps;
            facts.loopEnd = sample.lpe;
            facts.pingPong = (sample.flg & XMP_SAMPLE_LOOP_BIDIR) != 0;
            // libxmp unrolls a ping-pong loop over what follows it, which is never played.
            if (facts.pingPong)
                facts.frames = facts.loopEnd;
        }
        // The first instrument that plays the sample gives its tuning (and a missing name).
        int transpose = 0;
        int finetune = 0;
        bool found = false;
        // `found` stops both loops at the first match. A sample no instrument uses keeps transpose
        // and finetune 0 and so gets 8363 Hz.
        for (int instrument = 0; instrument < loaded.ins && !found; ++instrument) {
            const xmp_instrument &playing = loaded.xxi[instrument];
            for (int sub = 0; sub < playing.nsm && !found; ++sub) {
                if (playing.sub[sub].sid != index)
                    continue;
                found = true;
                transpose = playing.sub[sub].xpo;
                finetune = playing.sub[sub].fin;
                if (facts.name.empty())
                    facts.name = trimmedName(playing.name, sizeof playing.name);
            }
        }
        facts.rate = sampleRate(transpose, finetune);
        m_samples.push_back(std::move(facts));
    }
}

ModuleSamples::~ModuleSamples()
{
    if (!m_context)
        return;
    auto context = static_cast<xmp_context>(m_context);
    // m_context is set only after a successful load, so there is always a module to release here,
    // and that must happen before the context is freed.
    xmp_release_module(context);
    xmp_free_context(context);
}

std::string moduleInfoJson(const std::vector<std::byte> &module)
{
    const std::unique_ptr<openmpt::module_ext> player = openModule(module);
    std::string json = "{\"title\":" + helper::jsonString(player->get_metadata("title"));
    json += ",\"type\":" + helper::jsonString(player->get_metadata("type_long"));
    json += ",\"channels\":" + std::to_string(player->get_num_channels());
    char duration[64];
    std::snprintf(duration, sizeof duration, "%.6f", player->get_duration_seconds());
    json += ",\"duration\":" + std::string(duration) + ",\"samples\":[";
    // Loaded separately by libxmp, so a module only libopenmpt can read still gives its title and
    // duration, with an empty sample list.
    const ModuleSamples samples(module);
    bool first = true;
    for (const SampleFacts &sample : samples.samples()) {
        json += first ? "{" : ",{";
        first = false;
        json += "\"index\":" + std::to_string(sample.index);
        json += ",\"name\":" + helper::jsonString(sample.name);
        json += ",\"frames\":" + std::to_string(sample.frames);
        json += ",\"rate\":" + std::to_string(sample.rate);
        json += ",\"bits\":" + std::to_string(sample.bits);
        json += ",\"channels\":1,\"loop\":";
        json += sample.loop ? "true" : "false";
        if (sample.loop) {
            json += ",\"loopStart\":" + std::to_string(sample.loopStart);
            json += ",\"loopEnd\":" + std::to_string(sample.loopEnd);
            json += ",\"pingPong\":";
            json += sample.pingPong ? "true" : "false";
        }
        json += "}";
    }
    return json + "]}\n";
}

void renderModule(const std::vector<std::byte> &module, const std::string &output,
                  const RenderRequest &request)
{
    const std::unique_ptr<openmpt::module_ext> player = openModule(module);
    setMutes(*player, request.mutedChannels);
    player->set_position_seconds(request.start);
    // Created after the module has opened, so data that is no module leaves an existing file at
    // `output` untouched.
    WavWriter writer(output, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, request.rate);
    constexpr std::size_t kChunk = 4096;
    std::vector<float> chunk(kChunk * 2);
    // The file gets exactly this many frames, however short the song: 2.5 s at 44100 makes 110250,
    // written as 26 chunks of 4096 and one of 3754.
    long long left = std::llround(request.length * request.rate);
    bool ended = false;
    while (left > 0) {
        const std::size_t wanted = std::size_t(std::min<long long>(left, kChunk));
        std::size_t got = 0;
        if (!ended) {
            got = player->read_interleaved_stereo(request.rate, wanted, chunk.data());
            // A short read is not yet the end; only an empty one is. From then on the player is
            // not asked again and the remaining chunks are pure silence.
            ended = got == 0;
        }
        // Silence after the end.
        std::fill(chunk.begin() + std::ptrdiff_t(got * 2),
                  chunk.begin() + std::ptrdiff_t(wanted * 2), 0.0f);
        writer.check(sf_writef_float(writer.file(), chunk.data(), sf_count_t(wanted)),
                     sf_count_t(wanted));
        left -= static_cast<long long>(wanted);
    }
    writer.finish();
}

void writeModuleSamples(const std::vector<std::byte> &module, const std::string &folder)
{
    const ModuleSamples samples(module);
    if (!samples.loaded())
        openModule(module); // a module only libopenmpt reads has no samples to write
    // An existing folder is used as it is, and files of the same name in it are overwritten.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        throw RenderFailure(kCannotWrite);
    std::vector<short> values;
    for (const SampleFacts &sample : samples.samples()) {
        char name[32];
        // Two digits at least: sample 7 becomes "/07.wav" and sample 120 "/120.wav".
        std::snprintf(name, sizeof name, "/%02d.wav", sample.index);
        const int format =
            SF_FORMAT_WAV | (sample.bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_U8);
        WavWriter writer(folder + name, format, 1, sample.rate);
        if (sample.loop) {
            SF_INSTRUMENT instrument{};
            // MIDI note 60 is middle C, the pitch sampleRate works from. The key and velocity
            // ranges run up to 127 so that the sample covers the whole keyboard.
            instrument.basenote = 60;
            instrument.velocity_hi = 127;
            instrument.key_hi = 127;
            instrument.loop_count = 1;
            instrument.loops[0].mode = sample.pingPong ? SF_LOOP_ALTERNATING : SF_LOOP_FORWARD;
            instrument.loops[0].start = unsigned(sample.loopStart);
            instrument.loops[0].end = unsigned(sample.loopEnd);
            sf_command(writer.file(), SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
        }
        values.resize(std::size_t(sample.frames));
        for (long frame = 0; frame < sample.frames; ++frame) {
            // sf_write_short expects 16-bit values for either format, so 8-bit samples are scaled
            // up: -128 becomes -32768 and 127 becomes 32512. libsndfile brings them back to 8 bits
            // when it writes.
            values[std::size_t(frame)] =
                sample.bits == 16
                    ? static_cast<const std::int16_t *>(sample.data)[frame]
                    : short(static_cast<const std::int8_t *>(sample.data)[frame] * 256);
        }
        writer.check(sf_write_short(writer.file(), values.data(), sf_count_t(values.size())),
                     sf_count_t(values.size()));
        // Called for each sample, so when a later one fails, the files already finished stay in
        // the folder.
        writer.finish();
    }
}

std::unique_ptr<helper::StreamSource> openModuleStream(const std::vector<std::byte> &module,
                                                       int rate, int channels)
{
    return std::make_unique<ModuleStream>(openModule(module), rate, channels);
}

} // namespace quillo::render

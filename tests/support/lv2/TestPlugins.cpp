// Tiny LV2 plug-ins for the insert tests: a stereo gain, a stereo 512-frame delay that reports
// its latency, a mono NaN emitter, a mono decaying echo, a mono drone that never falls silent,
// a stereo MIDI sink whose level follows the last note's velocity, and a stereo gain that keeps
// its factor as plug-in state (once plainly, once restoring safely while running).
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

constexpr std::uint32_t kDelay = 512;

// One instance type for all the plug-ins here; each uses only the fields its own connect and run
// functions touch. The port pointers refer to the host's buffers and are never freed here.
struct Plugin {
    double rate = 0;
    const float *in[2] = {nullptr, nullptr};
    float *out[2] = {nullptr, nullptr};
    const float *gain = nullptr;
    float *latency = nullptr;
    std::vector<float> line[2];
    std::size_t position = 0;
    const LV2_Atom_Sequence *events = nullptr;
    float *level = nullptr;
    float velocity = 0;
    // Changed only by restoreState, so the state gain passes its input at unity until a state is
    // restored.
    float factor = 1;
    LV2_URID midiEvent = 0;
    LV2_URID floatType = 0;
    LV2_URID factorKey = 0;
};

LV2_Handle instantiate(const LV2_Descriptor *, double rate, const char *,
                       const LV2_Feature *const *features)
{
    auto *plugin = new (std::nothrow) Plugin;
    if (!plugin)
        return nullptr;
    plugin->rate = rate;
    // The ids come from the host's map feature and hold for this instance. Without that feature
    // they stay 0.
    for (; features && *features; ++features) {
        if (std::strcmp((*features)->URI, LV2_URID__map) != 0)
            continue;
        auto *map = static_cast<LV2_URID_Map *>((*features)->data);
        plugin->midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
        plugin->floatType = map->map(map->handle, LV2_ATOM__Float);
        plugin->factorKey = map->map(map->handle, "urn:quillo:test:state#factor");
    }
    return plugin;
}

void cleanup(LV2_Handle handle)
{
    delete static_cast<Plugin *>(handle);
}

// Ports of the stereo plug-ins: 0, 1 audio in; 2, 3 audio out; 4 control (gain in, latency out).
void connectStereo(LV2_Handle handle, std::uint32_t port, void *data)
{
    auto *p = static_cast<Plugin *>(handle);
    switch (port) {
    case 0:
    case 1:
        // Port numbers map straight to channels: 0 and 1 to in[0] and in[1], 2 and 3 to out[0] and
        // out[1].
        p->in[port] = static_cast<const float *>(data);
        break;
    case 2:
    case 3:
        p->out[port - 2] = static_cast<float *>(data);
        break;
    case 4:
        // The same port is an input for the gains and an output for the delay, so both pointers
        // are set and each run function uses just the one that fits.
        p->gain = static_cast<const float *>(data);
        p->latency = static_cast<float *>(data);
        break;
    // Ports above 4 are accepted and ignored, which lets plug-ins with further ports share this
    // function.
    default:
        break;
    }
}

// Ports of the mono plug-ins: 0 audio in, 1 audio out.
void connectMono(LV2_Handle handle, std::uint32_t port, void *data)
{
    auto *p = static_cast<Plugin *>(handle);
    if (port == 0)
        p->in[0] = static_cast<const float *>(data);
    else if (port == 1)
        p->out[0] = static_cast<float *>(data);
}

void activateDelay(LV2_Handle handle)
{
    auto *p = static_cast<Plugin *>(handle);
    // The buffers are sized here so that runDelay never allocates. Refilling them with zeros also
    // drops audio left from an earlier activation.
    for (auto &line : p->line)
        line.assign(kDelay, 0.0f);
    p->position = 0;
}

void activateEcho(LV2_Handle handle)
{
    auto *p = static_cast<Plugin *>(handle);
    // A tenth of a second of samples: 4800 at 48000 Hz, 4410 at 44100 Hz. runEcho takes its index
    // modulo this length, so activation has to come before the first run.
    p->line[0].assign(static_cast<std::size_t>(p->rate / 10), 0.0f);
    p->position = 0;
}

void runGain(LV2_Handle handle, std::uint32_t n)
{
    auto *p = static_cast<Plugin *>(handle);
    // Read once per call, so the gain is constant within a block; an unconnected port counts as
    // unity.
    const float g = p->gain ? *p->gain : 1.0f;
    for (int c = 0; c < 2; ++c)
        for (std::uint32_t i = 0; i < n; ++i)
            p->out[c][i] = p->in[c][i] * g;
}

void runDelay(LV2_Handle handle, std::uint32_t n)
{
    auto *p = static_cast<Plugin *>(handle);
    for (std::uint32_t i = 0; i < n; ++i) {
        for (int c = 0; c < 2; ++c) {
            // The input is kept before the output is written, because the host may use one buffer
            // for both.
            const float x = p->in[c][i];
            // The slot holds what was stored 512 frames ago, so a sample entering at frame 0
            // leaves at frame 512. Position carries over between calls, making the delay
            // independent of the block size.
            p->out[c][i] = p->line[c][p->position];
            p->line[c][p->position] = x;
        }
        // Advanced only after both channels are done, as they share one position.
        p->position = (p->position + 1) % kDelay;
    }
    if (p->latency)
        *p->latency = static_cast<float>(kDelay);
}

void runNaN(LV2_Handle handle, std::uint32_t n)
{
    auto *p = static_cast<Plugin *>(handle);
    // Counted from the start of each block: frames 7, 107, 207 and so on are NaN, and a block of 7
    // frames or fewer has none.
    for (std::uint32_t i = 0; i < n; ++i)
        p->out[0][i] = i % 100 == 7 ? std::numeric_limits<float>::quiet_NaN() : p->in[0][i];
}

// out = in + 0.5 × out 100 ms ago.
void runEcho(LV2_Handle handle, std::uint32_t n)
{
    auto *p = static_cast<Plugin *>(handle);
    std::vector<float> &line = p->line[0];
    for (std::uint32_t i = 0; i < n; ++i) {
        const float y = p->in[0][i] + 0.5f * line[p->position];
        // Storing the output rather than the input makes the echo repeat: an impulse of 1 returns
        // as 0.5, then 0.25, then 0.125, each a line length later.
        line[p->position] = y;
        p->out[0][i] = y;
        p->position = (p->position + 1) % line.size();
    }
}

void runDrone(LV2_Handle handle, std::uint32_t n)
{
    auto *p = static_cast<Plugin *>(handle);
    // The constant offset keeps the output at 0.01 even when the input is silent.
    for (std::uint32_t i = 0; i < n; ++i)
        p->out[0][i] = p->in[0][i] + 0.01f;
}

// Ports of the MIDI sink: 0, 1 audio in; 2, 3 audio out; 4 MIDI in; 5 level out.
void connectMidi(LV2_Handle handle, std::uint32_t port, void *data)
{
    auto *p = static_cast<Plugin *>(handle);
    // Only the audio ports are passed on; port 4 would otherwise be taken for the gain and latency
    // port.
    if (port < 4)
        connectStereo(handle, port, data);
    else if (port == 4)
        p->events = static_cast<const LV2_Atom_Sequence *>(data);
    else if (port == 5)
        p->level = static_cast<float *>(data);
}

void activateMidi(LV2_Handle handle)
{
    // Activation starts silent: until a note arrives, the audio is multiplied by 0.
    static_cast<Plugin *>(handle)->velocity = 0;
}

void runMidi(LV2_Handle handle, std::uint32_t n)
{
    auto *p = static_cast<Plugin *>(handle);
    LV2_ATOM_SEQUENCE_FOREACH(p->events, event)
    {
        // Skips atoms of other types and MIDI messages that are not three bytes long, so the reads
        // of bytes[0] and bytes[2] stay inside the event.
        if (event->body.type != p->midiEvent || event->body.size != 3)
            continue;
        // The message bytes follow directly after the event header, which event + 1 steps over.
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(event + 1);
        // The mask drops the channel, so notes on any channel count. Velocity 127 gives a level of
        // 1.0 and 64 about 0.504.
        if ((bytes[0] & 0xF0) == 0x90 && bytes[2] > 0)
            p->velocity = static_cast<float>(bytes[2]) / 127;
        else if ((bytes[0] & 0xF0) == 0x80 || (bytes[0] & 0xF0) == 0x90)
            p->velocity = 0;
    }
    // Runs after all events are read, so the last note message of a block sets the level for the
    // whole block, whatever its time stamp.
    for (int c = 0; c < 2; ++c)
        for (std::uint32_t i = 0; i < n; ++i)
            p->out[c][i] = p->in[c][i] * p->velocity;
    if (p->level)
        *p->level = p->velocity;
}

// The state gain: output = input × factor (plug-in state) × trim (port 4).
void runState(LV2_Handle handle, std::uint32_t n)
{
    auto *p = static_cast<Plugin *>(handle);
    const float g = p->factor * (p->gain ? *p->gain : 1.0f);
    for (int c = 0; c < 2; ++c)
        for (std::uint32_t i = 0; i < n; ++i)
            p->out[c][i] = p->in[c][i] * g;
}

LV2_State_Status saveState(LV2_Handle handle, LV2_State_Store_Function store,
                           LV2_State_Handle state, std::uint32_t, const LV2_Feature *const *)
{
    auto *p = static_cast<Plugin *>(handle);
    // The flags tell the host that the value is plain bytes it may copy and use on other machines.
    // The status is whatever the host's store function returns.
    return store(state, p->factorKey, &p->factor, sizeof(float), p->floatType,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status restoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                              LV2_State_Handle state, std::uint32_t, const LV2_Feature *const *)
{
    auto *p = static_cast<Plugin *>(handle);
    std::size_t size = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    const void *value = retrieve(state, p->factorKey, &size, &type, &flags);
    // Size and type are both checked before copying; a missing or different value leaves the
    // current factor in place.
    if (value && size == sizeof(float) && type == p->floatType)
        std::memcpy(&p->factor, value, sizeof(float));
    return LV2_STATE_SUCCESS;
}

const void *stateData(const char *uri)
{
    // Static because the host keeps using the interface after the call.
    static const LV2_State_Interface state{saveState, restoreState};
    return std::strcmp(uri, LV2_STATE__interface) == 0 ? &state : nullptr;
}

// Fills the activate and deactivate slots of plug-ins that have nothing to prepare or undo.
void nothing(LV2_Handle)
{}

const void *noData(const char *)
{
    return nullptr;
}

// Each row gives the URI, then instantiate, connect, activate, run, deactivate, cleanup and
// extension data. The connect and run functions of a row must agree on the port layout; the two
// state rows differ here only in their URI.
const LV2_Descriptor kDescriptors[] = {
    {"urn:quillo:test:gain", instantiate, connectStereo, nothing, runGain, nothing, cleanup,
     noData},
    {"urn:quillo:test:latency", instantiate, connectStereo, activateDelay, runDelay, nothing,
     cleanup, noData},
    {"urn:quillo:test:nan", instantiate, connectMono, nothing, runNaN, nothing, cleanup, noData},
    {"urn:quillo:test:echo", instantiate, connectMono, activateEcho, runEcho, nothing, cleanup,
     noData},
    {"urn:quillo:test:drone", instantiate, connectMono, nothing, runDrone, nothing, cleanup,
     noData},
    {"urn:quillo:test:midi", instantiate, connectMidi, activateMidi, runMidi, nothing, cleanup,
     noData},
    {"urn:quillo:test:state", instantiate, connectStereo, nothing, runState, nothing, cleanup,
     stateData},
    {"urn:quillo:test:safe-state", instantiate, connectStereo, nothing, runState, nothing, cleanup,
     stateData},
    // Described as needing what the host lacks; never instantiated by it.
    {"urn:quillo:test:fixed-blocks", instantiate, connectStereo, nothing, runGain, nothing, cleanup,
     noData},
    {"urn:quillo:test:power-of-two", instantiate, connectStereo, nothing, runGain, nothing, cleanup,
     noData},
    {"urn:quillo:test:worker", instantiate, connectStereo, nothing, runGain, nothing, cleanup,
     noData},
    {"urn:quillo:test:nominal", instantiate, connectStereo, nothing, runGain, nothing, cleanup,
     noData},
    // Ports 5 to 8 only show in the generic view.
    {"urn:quillo:test:gtk-only", instantiate, connectStereo, nothing, runGain, nothing, cleanup,
     noData},
    // Ports 5 to 10 only show in the generic view.
    {"urn:quillo:test:units", instantiate, connectStereo, nothing, runGain, nothing, cleanup,
     noData},
};

} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor *lv2_descriptor(std::uint32_t index)
{
    // The host counts up from 0 until it gets null, so a new row in the table is found without a
    // change here.
    return index < sizeof kDescriptors / sizeof kDescriptors[0] ? &kDescriptors[index] : nullptr;
}

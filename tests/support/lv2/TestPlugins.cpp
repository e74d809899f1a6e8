// Tiny LV2 plug-ins for the insert tests: a stereo gain, a stereo 512-frame delay that reports
// its latency, a mono NaN emitter, a mono decaying echo and a mono drone that never falls
// silent.
#include <lv2/core/lv2.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

namespace {

constexpr std::uint32_t kDelay = 512;

struct Plugin {
    double rate = 0;
    const float *in[2] = {nullptr, nullptr};
    float *out[2] = {nullptr, nullptr};
    const float *gain = nullptr;
    float *latency = nullptr;
    std::vector<float> line[2];
    std::size_t position = 0;
};

LV2_Handle instantiate(const LV2_Descriptor *, double rate, const char *,
                       const LV2_Feature *const *)
{
    auto *plugin = new (std::nothrow) Plugin;
    if (plugin)
        plugin->rate = rate;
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
        p->in[port] = static_cast<const float *>(data);
        break;
    case 2:
    case 3:
        p->out[port - 2] = static_cast<float *>(data);
        break;
    case 4:
        p->gain = static_cast<const float *>(data);
        p->latency = static_cast<float *>(data);
        break;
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
    for (auto &line : p->line)
        line.assign(kDelay, 0.0f);
    p->position = 0;
}

void activateEcho(LV2_Handle handle)
{
    auto *p = static_cast<Plugin *>(handle);
    p->line[0].assign(static_cast<std::size_t>(p->rate / 10), 0.0f);
    p->position = 0;
}

void runGain(LV2_Handle handle, std::uint32_t n)
{
    auto *p = static_cast<Plugin *>(handle);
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
            const float x = p->in[c][i];
            p->out[c][i] = p->line[c][p->position];
            p->line[c][p->position] = x;
        }
        p->position = (p->position + 1) % kDelay;
    }
    if (p->latency)
        *p->latency = static_cast<float>(kDelay);
}

void runNaN(LV2_Handle handle, std::uint32_t n)
{
    auto *p = static_cast<Plugin *>(handle);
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
        line[p->position] = y;
        p->out[0][i] = y;
        p->position = (p->position + 1) % line.size();
    }
}

void runDrone(LV2_Handle handle, std::uint32_t n)
{
    auto *p = static_cast<Plugin *>(handle);
    for (std::uint32_t i = 0; i < n; ++i)
        p->out[0][i] = p->in[0][i] + 0.01f;
}

void nothing(LV2_Handle)
{}

const void *noData(const char *)
{
    return nullptr;
}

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
};

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor *lv2_descriptor(std::uint32_t index)
{
    return index < sizeof kDescriptors / sizeof kDescriptors[0] ? &kDescriptors[index] : nullptr;
}

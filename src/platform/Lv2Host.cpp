#include "platform/Lv2Host.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace quillo {
namespace {

// The process's plug-in world and URID table, made on first use.
class World
{
public:
    static World &shared()
    {
        static World world;
        return world;
    }

    std::mutex mutex; // lilv's world is not thread-safe
    LilvWorld *world = nullptr;
    LV2_URID_Map map{this, &World::mapUri};
    LV2_URID_Unmap unmap{this, &World::unmapUri};
    LilvNode *audioPort = nullptr;
    LilvNode *controlPort = nullptr;
    LilvNode *inputPort = nullptr;
    LilvNode *outputPort = nullptr;
    LilvNode *reportsLatency = nullptr;
    LilvNode *connectionOptional = nullptr;

private:
    World()
    {
        world = lilv_world_new();
        lilv_world_load_all(world);
        audioPort = lilv_new_uri(world, LV2_CORE__AudioPort);
        controlPort = lilv_new_uri(world, LV2_CORE__ControlPort);
        inputPort = lilv_new_uri(world, LV2_CORE__InputPort);
        outputPort = lilv_new_uri(world, LV2_CORE__OutputPort);
        reportsLatency = lilv_new_uri(world, LV2_CORE__reportsLatency);
        connectionOptional = lilv_new_uri(world, LV2_CORE__connectionOptional);
    }

    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char *uri)
    {
        auto *self = static_cast<World *>(handle);
        const std::lock_guard lock(self->m_uridMutex);
        const auto found = self->m_ids.find(uri);
        if (found != self->m_ids.end())
            return found->second;
        self->m_uris.emplace_back(uri);
        const auto id = static_cast<LV2_URID>(self->m_uris.size());
        self->m_ids.emplace(uri, id);
        return id;
    }

    static const char *unmapUri(LV2_URID_Unmap_Handle handle, LV2_URID id)
    {
        auto *self = static_cast<World *>(handle);
        const std::lock_guard lock(self->m_uridMutex);
        return id >= 1 && id <= self->m_uris.size() ? self->m_uris[id - 1].c_str() : nullptr;
    }

    std::mutex m_uridMutex;
    std::map<std::string, LV2_URID> m_ids;
    std::deque<std::string> m_uris;
};

struct NodeOwner {
    LilvNode *node;
    ~NodeOwner() { lilv_node_free(node); }
};

} // namespace

struct Lv2Plugin::Impl {
    std::string uri;
    std::string name;
    const LilvPlugin *plugin = nullptr;
    std::vector<LilvInstance *> instances; // one stereo, or two mono
    std::vector<std::uint32_t> audioIns;
    std::vector<std::uint32_t> audioOuts;
    std::vector<std::vector<float>> controls; // per instance, one value per port
    std::vector<std::string> symbols;         // per port
    std::vector<bool> controlInput;           // per port
    std::optional<std::uint32_t> latencyPort;
    std::vector<std::vector<float>> inputs;  // per channel
    std::vector<std::vector<float>> outputs; // per channel
    std::uint32_t maximumFrames = 0;
    std::int32_t blockLength = 0;
    float sampleRate = 0;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature{LV2_URID__map, nullptr};
    LV2_Feature unmapFeature{LV2_URID__unmap, nullptr};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, nullptr};
    LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    std::vector<const LV2_Feature *> features;
    bool active = false;

    ~Impl()
    {
        deactivate();
        for (LilvInstance *instance : instances)
            lilv_instance_free(instance);
    }

    void activate()
    {
        if (!active)
            for (LilvInstance *instance : instances)
                lilv_instance_activate(instance);
        active = true;
    }

    void deactivate()
    {
        if (active)
            for (LilvInstance *instance : instances)
                lilv_instance_deactivate(instance);
        active = false;
    }
};

namespace {

void setPortValue(const char *symbol, void *userData, const void *value, std::uint32_t size,
                  std::uint32_t type)
{
    auto *impl = static_cast<Lv2Plugin::Impl *>(userData);
    World &world = World::shared();
    float number = 0;
    if (type == world.map.map(world.map.handle, LV2_ATOM__Float) && size == sizeof(float))
        std::memcpy(&number, value, sizeof number);
    else if (type == world.map.map(world.map.handle, LV2_ATOM__Double) && size == sizeof(double)) {
        double d = 0;
        std::memcpy(&d, value, sizeof d);
        number = static_cast<float>(d);
    } else if (type == world.map.map(world.map.handle, LV2_ATOM__Int) &&
               size == sizeof(std::int32_t)) {
        std::int32_t i = 0;
        std::memcpy(&i, value, sizeof i);
        number = static_cast<float>(i);
    } else {
        return;
    }
    for (std::size_t port = 0; port < impl->symbols.size(); ++port) {
        if (impl->symbols[port] == symbol && impl->controlInput[port])
            for (auto &values : impl->controls)
                values[port] = number;
    }
}

const void *getPortValue(const char *symbol, void *userData, std::uint32_t *size,
                         std::uint32_t *type)
{
    auto *impl = static_cast<Lv2Plugin::Impl *>(userData);
    World &world = World::shared();
    for (std::size_t port = 0; port < impl->symbols.size(); ++port) {
        if (impl->symbols[port] == symbol && impl->controlInput[port]) {
            *size = sizeof(float);
            *type = world.map.map(world.map.handle, LV2_ATOM__Float);
            return &impl->controls[0][port];
        }
    }
    *size = 0;
    *type = 0;
    return nullptr;
}

bool supported(const char *feature)
{
    static const char *const known[] = {LV2_URID__map,           LV2_URID__unmap,
                                        LV2_OPTIONS__options,    LV2_BUF_SIZE__boundedBlockLength,
                                        LV2_CORE__inPlaceBroken, LV2_CORE__hardRTCapable,
                                        LV2_CORE__isLive};
    return std::any_of(std::begin(known), std::end(known),
                       [&](const char *uri) { return std::strcmp(uri, feature) == 0; });
}

} // namespace

std::unique_ptr<Lv2Plugin> Lv2Plugin::load(const std::string &uri, double sampleRate,
                                           std::uint32_t maximumFrames)
{
    World &world = World::shared();
    const std::lock_guard lock(world.mutex);
    const NodeOwner uriNode{lilv_new_uri(world.world, uri.c_str())};
    const LilvPlugin *plugin =
        lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world.world), uriNode.node);
    if (!plugin)
        throw Lv2Error("Plug-in not installed: " + uri);

    auto impl = std::make_unique<Impl>();
    impl->uri = uri;
    impl->plugin = plugin;
    if (LilvNode *name = lilv_plugin_get_name(plugin)) {
        impl->name = lilv_node_as_string(name);
        lilv_node_free(name);
    }
    LilvNodes *required = lilv_plugin_get_required_features(plugin);
    bool lacking = false;
    LILV_FOREACH(nodes, i, required)
    {
        if (!supported(lilv_node_as_uri(lilv_nodes_get(required, i))))
            lacking = true;
    }
    lilv_nodes_free(required);
    if (lacking)
        throw Lv2Error("Plug-in needs a feature the host lacks: " + uri);

    const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
    std::vector<float> minimum(ports), maximum(ports), defaults(ports);
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
    std::vector<float> initial(ports, 0.0f);
    impl->symbols.resize(ports);
    impl->controlInput.assign(ports, false);
    std::vector<std::uint32_t> others;
    for (std::uint32_t index = 0; index < ports; ++index) {
        const LilvPort *port = lilv_plugin_get_port_by_index(plugin, index);
        impl->symbols[index] = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
        const bool input = lilv_port_is_a(plugin, port, world.inputPort);
        if (lilv_port_is_a(plugin, port, world.audioPort)) {
            (input ? impl->audioIns : impl->audioOuts).push_back(index);
        } else if (lilv_port_is_a(plugin, port, world.controlPort)) {
            impl->controlInput[index] = input;
            initial[index] = !std::isnan(defaults[index])  ? defaults[index]
                             : !std::isnan(minimum[index]) ? minimum[index]
                                                           : 0.0f;
            if (!input && lilv_port_has_property(plugin, port, world.reportsLatency))
                impl->latencyPort = index;
        } else if (!lilv_port_has_property(plugin, port, world.connectionOptional)) {
            throw Lv2Error("Plug-in has ports the host cannot connect: " + uri);
        } else {
            others.push_back(index);
        }
    }
    const std::size_t ins = impl->audioIns.size();
    const std::size_t outs = impl->audioOuts.size();
    if (!((ins == 2 && outs == 2) || (ins == 1 && outs == 1)))
        throw Lv2Error("Plug-in is neither stereo nor mono: " + uri);

    impl->maximumFrames = maximumFrames;
    impl->blockLength = static_cast<std::int32_t>(maximumFrames);
    impl->sampleRate = static_cast<float>(sampleRate);
    const LV2_URID intType = world.map.map(world.map.handle, LV2_ATOM__Int);
    const LV2_URID floatType = world.map.map(world.map.handle, LV2_ATOM__Float);
    impl->options = {
        {LV2_OPTIONS_INSTANCE, 0, world.map.map(world.map.handle, LV2_BUF_SIZE__maxBlockLength),
         sizeof(std::int32_t), intType, &impl->blockLength},
        {LV2_OPTIONS_INSTANCE, 0, world.map.map(world.map.handle, LV2_PARAMETERS__sampleRate),
         sizeof(float), floatType, &impl->sampleRate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    impl->mapFeature.data = &world.map;
    impl->unmapFeature.data = &world.unmap;
    impl->optionsFeature.data = impl->options.data();
    impl->features = {&impl->mapFeature, &impl->unmapFeature, &impl->optionsFeature,
                      &impl->boundedFeature, nullptr};

    const std::size_t instanceCount = ins == 2 ? 1 : 2;
    impl->inputs.assign(2, std::vector<float>(maximumFrames, 0.0f));
    impl->outputs.assign(2, std::vector<float>(maximumFrames, 0.0f));
    impl->controls.assign(instanceCount, initial);
    for (std::size_t n = 0; n < instanceCount; ++n) {
        LilvInstance *instance = lilv_plugin_instantiate(plugin, sampleRate, impl->features.data());
        if (!instance)
            throw Lv2Error("Plug-in failed to start: " + uri);
        impl->instances.push_back(instance);
        for (std::uint32_t index = 0; index < ports; ++index) {
            if (!impl->symbols[index].empty() && index < impl->controls[n].size())
                lilv_instance_connect_port(instance, index, &impl->controls[n][index]);
        }
        for (const std::uint32_t index : others)
            lilv_instance_connect_port(instance, index, nullptr);
        for (std::size_t c = 0; c < ins; ++c) {
            lilv_instance_connect_port(instance, impl->audioIns[c], impl->inputs[n + c].data());
            lilv_instance_connect_port(instance, impl->audioOuts[c], impl->outputs[n + c].data());
        }
    }
    impl->activate();
    return std::unique_ptr<Lv2Plugin>(new Lv2Plugin(std::move(impl)));
}

Lv2Plugin::Lv2Plugin(std::unique_ptr<Impl> impl) : m_impl(std::move(impl))
{}

Lv2Plugin::~Lv2Plugin()
{
    World &world = World::shared();
    const std::lock_guard lock(world.mutex);
    m_impl.reset();
}

const std::string &Lv2Plugin::uri() const
{
    return m_impl->uri;
}

const std::string &Lv2Plugin::name() const
{
    return m_impl->name;
}

bool Lv2Plugin::restoreState(const std::string &text)
{
    World &world = World::shared();
    const std::lock_guard lock(world.mutex);
    LilvState *state = lilv_state_new_from_string(world.world, &world.map, text.c_str());
    if (!state)
        return false;
    for (LilvInstance *instance : m_impl->instances)
        lilv_state_restore(state, instance, &setPortValue, m_impl.get(), 0,
                           m_impl->features.data());
    lilv_state_free(state);
    return true;
}

std::string Lv2Plugin::saveState()
{
    World &world = World::shared();
    const std::lock_guard lock(world.mutex);
    LilvState *state = lilv_state_new_from_instance(
        m_impl->plugin, m_impl->instances.front(), &world.map, nullptr, nullptr, nullptr, nullptr,
        &getPortValue, m_impl.get(), 0, m_impl->features.data());
    if (!state)
        return {};
    char *text = lilv_state_to_string(world.world, &world.map, &world.unmap, state,
                                      "urn:quillo:state", nullptr);
    std::string result = text ? text : "";
    lilv_free(text);
    lilv_state_free(state);
    return result;
}

void Lv2Plugin::run(float *left, float *right, std::uint32_t frames) noexcept
{
    Impl &impl = *m_impl;
    frames = std::min(frames, impl.maximumFrames);
    std::copy_n(left, frames, impl.inputs[0].data());
    std::copy_n(right, frames, impl.inputs[1].data());
    for (LilvInstance *instance : impl.instances)
        lilv_instance_run(instance, frames);
    std::copy_n(impl.outputs[0].data(), frames, left);
    std::copy_n(impl.outputs[1].data(), frames, right);
}

double Lv2Plugin::latencyFrames() const noexcept
{
    if (!m_impl->latencyPort)
        return 0;
    return m_impl->controls[0][*m_impl->latencyPort];
}

void Lv2Plugin::reset() noexcept
{
    m_impl->deactivate();
    m_impl->activate();
}

void Lv2Plugin::deactivate() noexcept
{
    m_impl->deactivate();
}

} // namespace quillo

/*
 * Hosts LV2 plug-ins through lilv and presents each as a stereo processor. One World per process
 * holds lilv's data, the URI numbering and the nodes used in queries. Loading checks what a
 * plug-in requires, sorts its ports, then makes, connects and activates one or two instances. From
 * then on run() drains queued control and MIDI writes, passes audio through buffers made at load
 * and publishes the output controls. Other threads see control values through atomics, while the
 * plug-in reads plain floats that only run() or a restore with processing held may write.
 */
#include "platform/Lv2Host.h"

#include "core/SpscRing.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/port-props/port-props.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

namespace quillo {
namespace {

// Size of one atom buffer, header included. A full batch of MIDI fits: 16 bytes of headers and 256
// events of 24 bytes make 6160.
constexpr std::size_t kAtomBytes = 8192;
constexpr std::size_t kControlRingSize = 1024;
// Also the length of the block run() pops into, so one call takes at most this many messages.
constexpr std::size_t kMidiRingSize = 256;

// The process's plug-in world and URID table, made on first use.
class World
{
public:
    // The first caller builds the world; callers that arrive meanwhile wait for the static to be
    // ready.
    static World &shared()
    {
        static World world;
        return world;
    }

    LV2_URID urid(const char *uri) { return map.map(map.handle, uri); }

    std::mutex mutex; // lilv's world is not thread-safe
    LilvWorld *world = nullptr;
    LV2_URID_Map map{this, &World::mapUri};
    LV2_URID_Unmap unmap{this, &World::unmapUri};
    LV2_Log_Log log{this, &World::logPrintf, &World::logVprintf};
    // lilv's queries take nodes, not strings, so these are made once in the constructor and shared
    // by every lookup.
    LilvNode *audioPort = nullptr;
    LilvNode *controlPort = nullptr;
    LilvNode *atomPort = nullptr;
    LilvNode *inputPort = nullptr;
    LilvNode *outputPort = nullptr;
    LilvNode *reportsLatency = nullptr;
    LilvNode *connectionOptional = nullptr;
    LilvNode *midiEvent = nullptr;
    LilvNode *stateInterface = nullptr;
    LilvNode *threadSafeRestore = nullptr;
    LilvNode *requiredOption = nullptr;
    LilvNode *rdfType = nullptr;
    LilvNode *instrument = nullptr;
    LilvNode *toggled = nullptr;
    LilvNode *integer = nullptr;
    LilvNode *enumeration = nullptr;
    LilvNode *logarithmic = nullptr;
    LilvNode *unit = nullptr;
    LilvNode *unitSymbol = nullptr;
    // Ids start at 1, so while this is still 0 no mapped type is taken for a trace.
    LV2_URID traceType = 0;
    std::set<std::string> bundles; // folders of the bundles loaded, with a trailing '/'

    // The bundle folders in the search folders now.
    static std::vector<std::string> bundleFolders()
    {
        std::vector<std::string> found;
        for (const std::string &folder : Lv2Plugin::searchFolders()) {
            // The error code makes a search folder that does not exist count as empty instead of
            // throwing.
            std::error_code error;
            for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
                std::error_code statError;
                // A folder counts as a bundle only when it has a manifest, so one still being
                // copied in without it is left for a later scan.
                if (entry.is_directory(statError) &&
                    std::filesystem::is_regular_file(entry.path() / "manifest.ttl", statError))
                    found.push_back(entry.path().string() + "/");
            }
        }
        return found;
    }

private:
    World()
    {
        world = lilv_world_new();
        // lilv reads LV2_PATH itself and fails on a relative folder: it is given the folders
        // as searchFolders() resolves them.
        std::string path;
        // Joins the folders with colons and puts none before the first: two folders a and b become
        // "a:b".
        for (const std::string &folder : Lv2Plugin::searchFolders())
            path += (path.empty() ? "" : ":") + folder;
        LilvNode *pathNode = lilv_new_string(world, path.c_str());
        lilv_world_set_option(world, LILV_OPTION_LV2_PATH, pathNode);
        lilv_node_free(pathNode);
        // Listed before lilv loads. Taken afterwards, a bundle that arrived in between would be
        // noted as loaded without having been, and loadNewBundles() would pass over it for good.
        const std::vector<std::string> folders = bundleFolders();
        bundles.insert(folders.begin(), folders.end());
        lilv_world_load_all(world);
        audioPort = lilv_new_uri(world, LV2_CORE__AudioPort);
        controlPort = lilv_new_uri(world, LV2_CORE__ControlPort);
        atomPort = lilv_new_uri(world, LV2_ATOM__AtomPort);
        inputPort = lilv_new_uri(world, LV2_CORE__InputPort);
        outputPort = lilv_new_uri(world, LV2_CORE__OutputPort);
        reportsLatency = lilv_new_uri(world, LV2_CORE__reportsLatency);
        connectionOptional = lilv_new_uri(world, LV2_CORE__connectionOptional);
        midiEvent = lilv_new_uri(world, LV2_MIDI__MidiEvent);
        stateInterface = lilv_new_uri(world, LV2_STATE__interface);
        threadSafeRestore = lilv_new_uri(world, LV2_STATE__threadSafeRestore);
        requiredOption = lilv_new_uri(world, LV2_OPTIONS__requiredOption);
        rdfType = lilv_new_uri(world, LILV_NS_RDF "type");
        instrument = lilv_new_uri(world, LV2_CORE__InstrumentPlugin);
        toggled = lilv_new_uri(world, LV2_CORE__toggled);
        integer = lilv_new_uri(world, LV2_CORE__integer);
        enumeration = lilv_new_uri(world, LV2_CORE__enumeration);
        logarithmic = lilv_new_uri(world, LV2_PORT_PROPS__logarithmic);
        unit = lilv_new_uri(world, LV2_UNITS__unit);
        unitSymbol = lilv_new_uri(world, LV2_UNITS__symbol);
        traceType = urid(LV2_LOG__Trace);
    }

    // Gives a URI its number, the same one for the life of the process. Plug-ins call this through
    // the map feature, also from inside calls made with the world's mutex held, which is why the
    // table has a mutex of its own.
    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char *uri)
    {
        auto *self = static_cast<World *>(handle);
        const std::lock_guard lock(self->m_uridMutex);
        const auto found = self->m_ids.find(uri);
        if (found != self->m_ids.end())
            return found->second;
        self->m_uris.emplace_back(uri);
        // The id is the count after the insertion: the first URI gets 1 and sits at index 0. That
        // leaves 0 free, the value LV2 reserves for "no URID".
        const auto id = static_cast<LV2_URID>(self->m_uris.size());
        self->m_ids.emplace(uri, id);
        return id;
    }

    static const char *unmapUri(LV2_URID_Unmap_Handle handle, LV2_URID id)
    {
        auto *self = static_cast<World *>(handle);
        const std::lock_guard lock(self->m_uridMutex);
        // Ids never handed out, 0 among them, give null.
        return id >= 1 && id <= self->m_uris.size() ? self->m_uris[id - 1].c_str() : nullptr;
    }

    // Plug-in messages go to standard error; traces are dropped.
    __attribute__((format(printf, 3, 0))) static int
    logVprintf(LV2_Log_Handle handle, LV2_URID type, const char *format, va_list args)
    {
        if (type == static_cast<World *>(handle)->traceType)
            return 0;
        return std::vfprintf(stderr, format, args);
    }

    __attribute__((format(printf, 3, 4))) static int logPrintf(LV2_Log_Handle handle, LV2_URID type,
                                                               const char *format, ...)
    {
        va_list args;
        va_start(args, format);
        const int written = logVprintf(handle, type, format, args);
        va_end(args);
        return written;
    }

    std::mutex m_uridMutex;
    std::map<std::string, LV2_URID> m_ids;
    // Index is id - 1. A deque does not move its elements when it grows at the end, so the
    // pointers unmapUri() returns stay valid after the lock is released.
    std::deque<std::string> m_uris;
};

// Frees its node at the end of the scope, also when load() leaves by an exception.
struct NodeOwner {
    LilvNode *node;
    ~NodeOwner() { lilv_node_free(node); }
};

// Takes over the node and frees it, so it is only for nodes the caller owns. A null node gives an
// empty string.
std::string takeString(LilvNode *node)
{
    std::string text = node ? lilv_node_as_string(node) : "";
    lilv_node_free(node);
    return text;
}

// Loads the bundles that appeared in the search folders since the world was made. Under the
// world's mutex.
void loadNewBundles(World &world)
{
    for (const std::string &path : World::bundleFolders()) {
        // The insertion fails for a folder already known, which keeps a bundle from being loaded
        // twice.
        if (!world.bundles.insert(path).second)
            continue;
        // lilv expects the URI of a bundle to end in a slash, which bundleFolders() has put there.
        const NodeOwner bundle{lilv_new_file_uri(world.world, nullptr, path.c_str())};
        lilv_world_load_bundle(world.world, bundle.node);
    }
}

// run() uses the port as an index without a check, so it must be checked before it is queued.
struct ControlWrite {
    std::uint32_t port;
    float value;
};

struct MidiMessage {
    std::uint8_t bytes[3];
};

// Memory for one atom port. It is kept in 64-bit words because atoms must be aligned to 8 bytes;
// 8192 bytes are 1024 words.
struct AtomBuffer {
    std::uint32_t port = 0;
    bool input = true;
    bool midi = false;
    std::vector<std::uint64_t> memory = std::vector<std::uint64_t>(kAtomBytes / 8, 0);

    LV2_Atom_Sequence *sequence() { return reinterpret_cast<LV2_Atom_Sequence *>(memory.data()); }
};

} // namespace

// Everything a loaded plug-in needs. The instances, options and features hold raw pointers into
// its members, so it stays at one address and its buffers must not be resized once load() has
// connected them.
struct Lv2Plugin::Impl {
    std::string uri;
    std::string name;
    const LilvPlugin *plugin = nullptr;
    std::vector<LilvInstance *> instances; // one stereo, or two mono
    std::vector<std::uint32_t> audioIns;
    std::vector<std::uint32_t> audioOuts;
    // The control ports are connected to these very floats, so while run() may be going on only
    // run() writes them.
    std::vector<std::vector<float>> controls; // per instance, one value per port; `run`'s
    std::vector<std::string> symbols;         // per port
    std::vector<bool> controlInput;           // per port
    std::vector<Lv2ControlPort> controlPorts;
    std::vector<Lv2PluginUI> uis;
    std::unique_ptr<std::atomic<float>[]> values; // per port: what other threads see
    std::vector<float> seen;                      // per port: values at the last takeEdited
    // Gives getPortValue() a plain float to point at, as an atomic cannot be handed out as one.
    std::vector<float> saving;                    // per port: values handed to lilv on save
    // Set by setControl() so that writing the value a port already had still counts as an edit.
    std::atomic<bool> written{false};
    SpscRing<ControlWrite> controlRing{kControlRingSize};
    SpscRing<MidiMessage> midiRing{kMidiRingSize};
    std::vector<MidiMessage> midiBlock = std::vector<MidiMessage>(kMidiRingSize);
    std::vector<std::vector<AtomBuffer>> atoms; // per instance
    bool acceptsMIDI = false;
    bool ownState = false;
    bool threadSafeRestore = false;
    std::optional<std::uint32_t> latencyPort;
    std::vector<std::vector<float>> inputs;  // per channel
    std::vector<std::vector<float>> outputs; // per channel
    std::uint32_t maximumFrames = 0;
    std::int32_t blockLength = 0;
    std::int32_t minimumBlockLength = 1;
    float sampleRate = 0;
    LV2_URID sequenceType = 0;
    LV2_URID chunkType = 0;
    LV2_URID midiType = 0;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature{LV2_URID__map, nullptr};
    LV2_Feature unmapFeature{LV2_URID__unmap, nullptr};
    LV2_Feature logFeature{LV2_LOG__log, nullptr};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, nullptr};
    LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    LV2_Feature safeRestoreFeature{LV2_STATE__threadSafeRestore, nullptr};
    // Ends with a null pointer, as LV2 requires of a feature list.
    std::vector<const LV2_Feature *> features;
    bool active = false;

    // Deactivates before freeing, in the order LV2 asks for. When load() fails part way, the
    // instances made so far were never activated and are only freed.
    ~Impl()
    {
        deactivate();
        for (LilvInstance *instance : instances)
            lilv_instance_free(instance);
    }

    // The flag makes repeated calls harmless: LV2 wants each activation paired with one
    // deactivation.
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

    // The range check comes first, so any port number may be asked about.
    bool isControlInput(std::uint32_t port) const
    {
        return port < controlInput.size() && controlInput[port];
    }

    // Held: straight into the ports the plug-in reads.
    void setDirect(std::uint32_t port, float value)
    {
        for (auto &instanceValues : controls)
            instanceValues[port] = value;
        values[port].store(value, std::memory_order_relaxed);
    }

    // Live: through the ring `run` drains.
    bool queue(std::uint32_t port, float value) noexcept
    {
        // The visible value changes only after the push succeeded. With a full ring, control()
        // would otherwise report a value the plug-in never receives.
        if (!controlRing.push(ControlWrite{port, value}))
            return false;
        values[port].store(value, std::memory_order_relaxed);
        return true;
    }
};

namespace {

// Turns a stored port value into a float when both its type and its size match; an integer 3
// becomes 3.0. Other types give nothing, and the port then keeps its value.
std::optional<float> portNumber(const void *value, std::uint32_t size, std::uint32_t type)
{
    World &world = World::shared();
    if (type == world.urid(LV2_ATOM__Float) && size == sizeof(float)) {
        float f = 0;
        // Copied because the pointer comes with no promise of alignment for the type.
        std::memcpy(&f, value, sizeof f);
        return f;
    }
    if (type == world.urid(LV2_ATOM__Double) && size == sizeof(double)) {
        double d = 0;
        std::memcpy(&d, value, sizeof d);
        return static_cast<float>(d);
    }
    if (type == world.urid(LV2_ATOM__Int) && size == sizeof(std::int32_t)) {
        std::int32_t i = 0;
        std::memcpy(&i, value, sizeof i);
        return static_cast<float>(i);
    }
    return std::nullopt;
}

// The callback lilv runs for each port value in a state. The flag picks the way in: through the
// ring while run() may be going on, or straight into the connected floats while it is held.
template <bool Live>
void setPortValue(const char *symbol, void *userData, const void *value, std::uint32_t size,
                  std::uint32_t type)
{
    auto *impl = static_cast<Lv2Plugin::Impl *>(userData);
    const std::optional<float> number = portNumber(value, size, type);
    if (!number)
        return;
    for (std::uint32_t port = 0; port < impl->symbols.size(); ++port) {
        // States name ports by symbol, so a saved value still finds its port if the index has
        // changed. Unknown symbols and output ports are passed over.
        if (impl->symbols[port] != symbol || !impl->controlInput[port])
            continue;
        if constexpr (Live)
            impl->queue(port, *number);
        else
            impl->setDirect(port, *number);
    }
}

// The callback lilv uses to read control values while saving. It reads the atomics, not the floats
// run() works on, so a save can go on beside processing.
const void *getPortValue(const char *symbol, void *userData, std::uint32_t *size,
                         std::uint32_t *type)
{
    auto *impl = static_cast<Lv2Plugin::Impl *>(userData);
    for (std::uint32_t port = 0; port < impl->symbols.size(); ++port) {
        if (impl->symbols[port] == symbol && impl->controlInput[port]) {
            // The returned pointer must outlive this call, so the value is kept in a slot of its
            // own per port. saveState() holds the world's mutex, which keeps two saves from
            // sharing the slots.
            impl->saving[port] = impl->values[port].load(std::memory_order_relaxed);
            *size = sizeof(float);
            *type = World::shared().urid(LV2_ATOM__Float);
            return &impl->saving[port];
        }
    }
    *size = 0;
    *type = 0;
    return nullptr;
}

// Required features that do not rule a plug-in out. Some are passed to it as data; others only
// describe how it is run, such as inPlaceBroken, which holds because run() gives input and output
// separate buffers.
bool supported(const char *feature)
{
    static const char *const known[] = {LV2_URID__map,
                                        LV2_URID__unmap,
                                        LV2_OPTIONS__options,
                                        LV2_LOG__log,
                                        LV2_BUF_SIZE__boundedBlockLength,
                                        LV2_CORE__inPlaceBroken,
                                        LV2_CORE__hardRTCapable,
                                        LV2_CORE__isLive,
                                        LV2_STATE__threadSafeRestore};
    return std::any_of(std::begin(known), std::end(known),
                       [&](const char *uri) { return std::strcmp(uri, feature) == 0; });
}

// These must match the options load() fills in: an option named here but not passed would let in a
// plug-in that cannot work.
bool providedOption(const char *option)
{
    static const char *const known[] = {LV2_BUF_SIZE__maxBlockLength, LV2_BUF_SIZE__minBlockLength,
                                        LV2_PARAMETERS__sampleRate};
    return std::any_of(std::begin(known), std::end(known),
                       [&](const char *uri) { return std::strcmp(uri, option) == 0; });
}

// Whether every node is a URI that passes the test; an empty collection passes. It owns the nodes,
// so the loop runs to its end and frees them in one place.
bool allOf(LilvNodes *nodes, bool (*test)(const char *))
{
    bool all = true;
    LILV_FOREACH(nodes, i, nodes)
    {
        const LilvNode *node = lilv_nodes_get(nodes, i);
        if (!lilv_node_is_uri(node) || !test(lilv_node_as_uri(node)))
            all = false;
    }
    lilv_nodes_free(nodes);
    return all;
}

// A file URI as a path; empty for anything else.
std::string filePath(const LilvNode *node)
{
    if (!node || !lilv_node_is_uri(node))
        return {};
    // lilv allocates the path, so it is copied and then released with lilv_free().
    char *path = lilv_file_uri_parse(lilv_node_as_uri(node), nullptr);
    std::string text = path ? path : "";
    lilv_free(path);
    return text;
}

// The symbol of a port's unit: the unit's units:symbol, else the last word of its URI.
std::string unitText(World &world, const LilvPlugin *plugin, const LilvPort *port)
{
    LilvNodes *units = lilv_port_get_value(plugin, port, world.unit);
    std::string text;
    if (units && lilv_nodes_size(units) > 0) {
        const LilvNode *unit = lilv_nodes_get_first(units);
        text = takeString(lilv_world_get(world.world, unit, world.unitSymbol, nullptr));
        if (text.empty() && lilv_node_is_uri(unit)) {
            const std::string uri = lilv_node_as_uri(unit);
            // A URI ending in "units#db" gives "db". Where neither separator occurs, npos + 1
            // wraps to 0 and the whole URI is kept.
            text = uri.substr(uri.find_last_of("#/") + 1);
        }
    }
    lilv_nodes_free(units);
    return text;
}

void describeControl(World &world, const LilvPlugin *plugin, const LilvPort *port,
                     Lv2ControlPort &control)
{
    control.toggled = lilv_port_has_property(plugin, port, world.toggled);
    control.integer = lilv_port_has_property(plugin, port, world.integer);
    control.enumeration = lilv_port_has_property(plugin, port, world.enumeration);
    control.logarithmic = lilv_port_has_property(plugin, port, world.logarithmic);
    control.unit = unitText(world, plugin, port);
    LilvScalePoints *points = lilv_port_get_scale_points(plugin, port);
    LILV_FOREACH(scale_points, i, points)
    {
        const LilvScalePoint *point = lilv_scale_points_get(points, i);
        const LilvNode *label = lilv_scale_point_get_label(point);
        const LilvNode *value = lilv_scale_point_get_value(point);
        // Points without a label or with a value that is no number are left out.
        if (label && value && (lilv_node_is_float(value) || lilv_node_is_int(value)))
            control.scalePoints.push_back({lilv_node_as_string(label), lilv_node_as_float(value)});
    }
    lilv_scale_points_free(points);
    // Ordered by value, since lilv's collection promises no useful order; points of equal value
    // keep the order they were read in.
    std::stable_sort(
        control.scalePoints.begin(), control.scalePoints.end(),
        [](const Lv2ScalePoint &a, const Lv2ScalePoint &b) { return a.value < b.value; });
}

std::vector<Lv2PluginUI> describeUIs(const LilvPlugin *plugin)
{
    std::vector<Lv2PluginUI> list;
    LilvUIs *uis = lilv_plugin_get_uis(plugin);
    LILV_FOREACH(uis, i, uis)
    {
        const LilvUI *ui = lilv_uis_get(uis, i);
        Lv2PluginUI entry;
        entry.uri = lilv_node_as_uri(lilv_ui_get_uri(ui));
        const LilvNodes *classes = lilv_ui_get_classes(ui);
        // A UI may have several classes; only the first is kept, and the type stays empty when
        // there is none.
        if (classes && lilv_nodes_size(classes) > 0)
            entry.type = lilv_node_as_uri(lilv_nodes_get_first(classes));
        entry.bundlePath = filePath(lilv_ui_get_bundle_uri(ui));
        entry.binaryPath = filePath(lilv_ui_get_binary_uri(ui));
        list.push_back(std::move(entry));
    }
    lilv_uis_free(uis);
    return list;
}

} // namespace

// Finds the folders to search. A non-empty LV2_PATH replaces the built-in list entirely; otherwise
// the user's own folder comes before the system ones. Folders are not checked for existence here.
std::vector<std::string> Lv2Plugin::searchFolders()
{
    const char *home = std::getenv("HOME");
    const std::string homeFolder = home ? home : "";
    std::vector<std::string> folders;
    const char *path = std::getenv("LV2_PATH");
    if (path && *path) {
        const std::string text = path;
        std::size_t start = 0;
        // Splits at the colons. For "/a::/b" the pieces are "/a", an empty one that is dropped,
        // and "/b"; after the last piece start is one past the size, which ends the loop.
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find(':', start), text.size());
            std::string folder = text.substr(start, end - start);
            // Only the tilde is replaced and the slash stays: with a home of /home/u, "~/x"
            // becomes "/home/u/x".
            if (folder.starts_with("~/") && !homeFolder.empty())
                folder.replace(0, 1, homeFolder);
            std::error_code error;
            // A relative folder is resolved against the current directory, because lilv fails on
            // one. If that does not work, the piece is emptied and dropped below.
            if (!folder.empty() && std::filesystem::path(folder).is_relative()) {
                const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
                folder = error ? std::string() : absolute.lexically_normal().string();
            }
            if (!folder.empty())
                folders.push_back(folder);
            start = end + 1;
        }
        return folders;
    }
    if (!homeFolder.empty())
        folders.push_back(homeFolder + "/.lv2");
    for (const char *folder : {"/usr/local/lib/lv2", "/usr/lib/lv2",
                               "/usr/lib/x86_64-linux-gnu/lv2", "/usr/lib/aarch64-linux-gnu/lv2"})
        folders.emplace_back(folder);
    return folders;
}

std::vector<Lv2PluginInfo> Lv2Plugin::installed()
{
    World &world = World::shared();
    const std::lock_guard lock(world.mutex);
    // Picks up plug-ins installed since the last scan, without remaking the world that loaded
    // plug-ins still point into.
    loadNewBundles(world);
    std::vector<Lv2PluginInfo> list;
    const LilvPlugins *plugins = lilv_world_get_all_plugins(world.world);
    LILV_FOREACH(plugins, i, plugins)
    {
        const LilvPlugin *plugin = lilv_plugins_get(plugins, i);
        // Entries whose data lacks what lilv needs are not listed.
        if (!lilv_plugin_verify(plugin))
            continue;
        Lv2PluginInfo info;
        info.uri = lilv_node_as_uri(lilv_plugin_get_uri(plugin));
        info.name = takeString(lilv_plugin_get_name(plugin));
        info.author = takeString(lilv_plugin_get_author_name(plugin));
        info.audioInputs =
            lilv_plugin_get_num_ports_of_class(plugin, world.audioPort, world.inputPort, nullptr);
        info.audioOutputs =
            lilv_plugin_get_num_ports_of_class(plugin, world.audioPort, world.outputPort, nullptr);
        LilvNodes *types = lilv_plugin_get_value(plugin, world.rdfType);
        // Asks for the plug-in's own types, so it is true only where the instrument class is
        // stated directly.
        info.instrument = types && lilv_nodes_contains(types, world.instrument);
        lilv_nodes_free(types);
        list.push_back(std::move(info));
    }
    return list;
}

// Builds a running plug-in or throws Lv2Error. The lock is taken before the Impl is made, so after
// a throw the half-built Impl is destroyed while the mutex is still held. maximumFrames fixes the
// buffer sizes and is the most one run() will process.
std::unique_ptr<Lv2Plugin> Lv2Plugin::load(const std::string &uri, double sampleRate,
                                           std::uint32_t maximumFrames)
{
    World &world = World::shared();
    const std::lock_guard lock(world.mutex);
    const NodeOwner uriNode{lilv_new_uri(world.world, uri.c_str())};
    const LilvPlugin *plugin =
        lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world.world), uriNode.node);
    // The folders are scanned again only after a miss, so loading a known plug-in does not touch
    // them.
    if (!plugin) {
        loadNewBundles(world); // installed since the world was made
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world.world), uriNode.node);
    }
    if (!plugin)
        throw Lv2Error("Plug-in not installed: " + uri);

    auto impl = std::make_unique<Impl>();
    impl->uri = uri;
    impl->plugin = plugin;
    impl->name = takeString(lilv_plugin_get_name(plugin));
    // Requirements are checked before anything is instantiated, since a plug-in may rely on a
    // required feature without testing for it.
    if (!allOf(lilv_plugin_get_required_features(plugin), &supported))
        throw Lv2Error("Plug-in needs a feature the host lacks: " + uri);
    if (!allOf(lilv_plugin_get_value(plugin, world.requiredOption), &providedOption))
        throw Lv2Error("Plug-in needs an option the host lacks: " + uri);
    impl->ownState = lilv_plugin_has_extension_data(plugin, world.stateInterface);
    impl->threadSafeRestore = lilv_plugin_has_feature(plugin, world.threadSafeRestore);

    const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
    std::vector<float> minimum(ports), maximum(ports), defaults(ports);
    // lilv writes NaN where the plug-in states no value, which the tests below look for.
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
    std::vector<float> initial(ports, 0.0f);
    impl->symbols.resize(ports);
    impl->controlInput.assign(ports, false);
    std::vector<std::uint32_t> others;
    std::vector<AtomBuffer> atomPorts;
    for (std::uint32_t index = 0; index < ports; ++index) {
        const LilvPort *port = lilv_plugin_get_port_by_index(plugin, index);
        impl->symbols[index] = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
        const bool input = lilv_port_is_a(plugin, port, world.inputPort);
        if (lilv_port_is_a(plugin, port, world.audioPort)) {
            (input ? impl->audioIns : impl->audioOuts).push_back(index);
        } else if (lilv_port_is_a(plugin, port, world.controlPort)) {
            impl->controlInput[index] = input;
            // Starts at the default, else the minimum, else 0. A port with only a minimum of 0.25
            // starts at 0.25.
            initial[index] = !std::isnan(defaults[index])  ? defaults[index]
                             : !std::isnan(minimum[index]) ? minimum[index]
                                                           : 0.0f;
            if (!input && lilv_port_has_property(plugin, port, world.reportsLatency))
                impl->latencyPort = index;
            Lv2ControlPort control;
            control.index = index;
            control.symbol = impl->symbols[index];
            control.name = takeString(lilv_port_get_name(plugin, port));
            control.minimum = std::isnan(minimum[index]) ? 0.0f : minimum[index];
            control.maximum = std::isnan(maximum[index]) ? 1.0f : maximum[index];
            control.defaultValue = initial[index];
            control.input = input;
            describeControl(world, plugin, port, control);
            impl->controlPorts.push_back(std::move(control));
        } else if (lilv_port_is_a(plugin, port, world.atomPort)) {
            AtomBuffer atom;
            atom.port = index;
            atom.input = input;
            atom.midi = input && lilv_port_supports_event(plugin, port, world.midiEvent);
            impl->acceptsMIDI = impl->acceptsMIDI || atom.midi;
            atomPorts.push_back(std::move(atom));
        } else if (!lilv_port_has_property(plugin, port, world.connectionOptional)) {
            throw Lv2Error("Plug-in has ports the host cannot connect: " + uri);
        } else {
            others.push_back(index);
        }
    }
    impl->uis = describeUIs(plugin);
    const std::size_t ins = impl->audioIns.size();
    const std::size_t outs = impl->audioOuts.size();
    // Other layouts are refused, a mono input with a stereo output among them, because the buffers
    // below are laid out for these two cases alone.
    if (!((ins == 2 && outs == 2) || (ins == 1 && outs == 1)))
        throw Lv2Error("Plug-in is neither stereo nor mono: " + uri);

    impl->values = std::make_unique<std::atomic<float>[]>(ports);
    for (std::uint32_t index = 0; index < ports; ++index)
        impl->values[index].store(initial[index], std::memory_order_relaxed);
    // Starting from the initial values keeps the first takeEdited() from reporting the defaults as
    // edits.
    impl->seen = initial;
    impl->saving.assign(ports, 0.0f);
    impl->maximumFrames = maximumFrames;
    impl->blockLength = static_cast<std::int32_t>(maximumFrames);
    impl->sampleRate = static_cast<float>(sampleRate);
    impl->sequenceType = world.urid(LV2_ATOM__Sequence);
    impl->chunkType = world.urid(LV2_ATOM__Chunk);
    impl->midiType = world.urid(LV2_MIDI__MidiEvent);
    const LV2_URID intType = world.urid(LV2_ATOM__Int);
    const LV2_URID floatType = world.urid(LV2_ATOM__Float);
    // The options point at fields of the Impl, which must therefore outlive the instances. The
    // entry of zeros ends the list.
    impl->options = {
        {LV2_OPTIONS_INSTANCE, 0, world.urid(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t),
         intType, &impl->blockLength},
        {LV2_OPTIONS_INSTANCE, 0, world.urid(LV2_BUF_SIZE__minBlockLength), sizeof(std::int32_t),
         intType, &impl->minimumBlockLength},
        {LV2_OPTIONS_INSTANCE, 0, world.urid(LV2_PARAMETERS__sampleRate), sizeof(float), floatType,
         &impl->sampleRate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    impl->mapFeature.data = &world.map;
    impl->unmapFeature.data = &world.unmap;
    impl->logFeature.data = &world.log;
    // Taken after the list is filled, as assigning to the vector may move its storage.
    impl->optionsFeature.data = impl->options.data();
    impl->features = {&impl->mapFeature,
                      &impl->unmapFeature,
                      &impl->logFeature,
                      &impl->optionsFeature,
                      &impl->boundedFeature,
                      &impl->safeRestoreFeature,
                      nullptr};

    // A stereo plug-in runs once; a mono one runs as two instances, left and right, each with its
    // own controls and atom buffers.
    const std::size_t instanceCount = ins == 2 ? 1 : 2;
    impl->inputs.assign(2, std::vector<float>(maximumFrames, 0.0f));
    impl->outputs.assign(2, std::vector<float>(maximumFrames, 0.0f));
    impl->controls.assign(instanceCount, initial);
    impl->atoms.assign(instanceCount, atomPorts);
    for (std::size_t n = 0; n < instanceCount; ++n) {
        LilvInstance *instance = lilv_plugin_instantiate(plugin, sampleRate, impl->features.data());
        if (!instance)
            throw Lv2Error("Plug-in failed to start: " + uri);
        impl->instances.push_back(instance);
        // Every port first gets a float of its own, so none is left unconnected. The connections
        // that follow replace this for the ports that are not controls.
        for (std::uint32_t index = 0; index < ports; ++index)
            lilv_instance_connect_port(instance, index, &impl->controls[n][index]);
        for (const std::uint32_t index : others)
            lilv_instance_connect_port(instance, index, nullptr);
        for (AtomBuffer &atom : impl->atoms[n])
            lilv_instance_connect_port(instance, atom.port, atom.memory.data());
        for (std::size_t c = 0; c < ins; ++c) {
            // For stereo n is 0 and c picks the channel; for mono c is 0 and n picks it. The sum n
            // + c is 0 or 1 in both cases.
            lilv_instance_connect_port(instance, impl->audioIns[c], impl->inputs[n + c].data());
            lilv_instance_connect_port(instance, impl->audioOuts[c], impl->outputs[n + c].data());
        }
    }
    // Activation waits until all instances are made and connected, because LV2 wants it before the
    // first run.
    impl->activate();
    return std::unique_ptr<Lv2Plugin>(new Lv2Plugin(std::move(impl)));
}

Lv2Plugin::Lv2Plugin(std::unique_ptr<Impl> impl) : m_impl(std::move(impl))
{}

Lv2Plugin::~Lv2Plugin()
{
    World &world = World::shared();
    const std::lock_guard lock(world.mutex);
    // Freed here and not by the member's own destructor, which would run after the lock had been
    // released.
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

double Lv2Plugin::sampleRate() const
{
    return m_impl->sampleRate;
}

// Restores the whole state into every instance and writes the controls directly. The caller must
// keep run() from going on meanwhile: the mutex held here does not stop it, as run() takes none.
// Text that cannot be parsed gives false and changes nothing.
bool Lv2Plugin::restoreState(const std::string &text)
{
    World &world = World::shared();
    const std::lock_guard lock(world.mutex);
    LilvState *state = lilv_state_new_from_string(world.world, &world.map, text.c_str());
    if (!state)
        return false;
    for (LilvInstance *instance : m_impl->instances)
        lilv_state_restore(state, instance, &setPortValue<false>, m_impl.get(), 0,
                           m_impl->features.data());
    lilv_state_free(state);
    return true;
}

// Restores while run() may be going on, so control values travel through the ring. The plug-in's
// own data is restored only where the plug-in allows that beside processing; otherwise the result
// says that only the controls were set.
Lv2Plugin::Restored Lv2Plugin::restoreStateLive(const std::string &text)
{
    World &world = World::shared();
    const std::lock_guard lock(world.mutex);
    LilvState *state = lilv_state_new_from_string(world.world, &world.map, text.c_str());
    if (!state)
        return Restored::nothing;
    // Properties are the plug-in's own data, apart from port values. A state without them needs no
    // call into the plug-in, so setting its controls already counts as whole.
    const bool own = lilv_state_get_num_properties(state) > 0;
    const bool whole = !own || restoresWhileRunning();
    if (own && whole) {
        for (LilvInstance *instance : m_impl->instances)
            lilv_state_restore(state, instance, &setPortValue<true>, m_impl.get(), 0,
                               m_impl->features.data());
    } else {
        // Without an instance lilv only hands the port values to the callback.
        lilv_state_restore(state, nullptr, &setPortValue<true>, m_impl.get(), 0, nullptr);
    }
    lilv_state_free(state);
    return whole ? Restored::whole : Restored::controlsOnly;
}

// True when the plug-in has no state code that could clash with run(), or declares that its
// restore may run beside it.
bool Lv2Plugin::restoresWhileRunning() const
{
    return !m_impl->ownState || m_impl->threadSafeRestore;
}

// Saves from the first instance only; restoring gives that state to every instance, so the two
// halves of a mono pair come back alike. An empty string means that nothing could be saved.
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

const std::vector<Lv2ControlPort> &Lv2Plugin::controlPorts() const
{
    return m_impl->controlPorts;
}

const std::vector<Lv2PluginUI> &Lv2Plugin::uis() const
{
    return m_impl->uis;
}

LV2_URID_Map *Lv2Plugin::uridMap()
{
    return &World::shared().map;
}

LV2_URID_Unmap *Lv2Plugin::uridUnmap()
{
    return &World::shared().unmap;
}

LV2_Log_Log *Lv2Plugin::log()
{
    return &World::shared().log;
}

// Queues a value for the next run(). False means that the port is no control input or the ring is
// full, and then neither the visible value nor the edit flag changes.
bool Lv2Plugin::setControl(std::uint32_t port, float value) noexcept
{
    if (!m_impl->isControlInput(port) || !m_impl->queue(port, value))
        return false;
    m_impl->written.store(true, std::memory_order_release);
    return true;
}

// The latest value accepted or published, which may be ahead of what the plug-in has read. A port
// number out of range gives 0.
float Lv2Plugin::control(std::uint32_t port) const noexcept
{
    return port < m_impl->symbols.size() ? m_impl->values[port].load(std::memory_order_relaxed)
                                         : 0.0f;
}

// Whether a control input was written or has changed since the last call. Comparing values also
// catches changes made by a restore, which does not set the flag; output ports are skipped, so a
// moving meter is no edit.
bool Lv2Plugin::takeEdited() noexcept
{
    Impl &impl = *m_impl;
    // Cleared before the values are read: a write that lands during the loop sets the flag again
    // and is reported by the next call at the latest.
    bool edited = impl.written.exchange(false, std::memory_order_acq_rel);
    for (std::uint32_t port = 0; port < impl.seen.size(); ++port) {
        if (!impl.controlInput[port])
            continue;
        const float value = impl.values[port].load(std::memory_order_relaxed);
        // NaN differs from itself, so without this test a port holding NaN would be reported on
        // every call.
        if (value != impl.seen[port] && !(std::isnan(value) && std::isnan(impl.seen[port]))) {
            impl.seen[port] = value;
            edited = true;
        }
    }
    return edited;
}

bool Lv2Plugin::acceptsMIDI() const
{
    return m_impl->acceptsMIDI;
}

// Queues a three-byte message for the next run(); false when the plug-in has no MIDI input or the
// ring is full.
bool Lv2Plugin::sendMIDI(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept
{
    return m_impl->acceptsMIDI && m_impl->midiRing.push(MidiMessage{{status, data1, data2}});
}

// Processes one block in place. Queued writes go in first, then the events are laid out, then
// audio is copied in, run and copied back, so both instances work from the same controls and
// messages.
void Lv2Plugin::run(float *left, float *right, std::uint32_t frames) noexcept
{
    Impl &impl = *m_impl;
    // Frames beyond the maximum do not fit the buffers; that part of the caller's block is left as
    // it was.
    frames = std::min(frames, impl.maximumFrames);
    ControlWrite write{};
    // The whole ring is emptied before the plug-in runs, so of several writes to a port the last
    // one holds for the block: after 0.2 and 0.7 the plug-in sees 0.7.
    while (impl.controlRing.pop(write))
        for (auto &values : impl.controls)
            values[write.port] = write.value;
    // Popped once, ahead of the loop, because every instance and every MIDI port needs the same
    // messages.
    const std::size_t messages = impl.midiRing.pop(std::span<MidiMessage>(impl.midiBlock));
    for (auto &atoms : impl.atoms) {
        for (AtomBuffer &atom : atoms) {
            LV2_Atom_Sequence *sequence = atom.sequence();
            if (!atom.input) {
                // For an output port the size tells the plug-in how much room it has: 8192 - 8 =
                // 8184 bytes. The plug-in overwrites it with what it wrote, so it is set again for
                // each block.
                sequence->atom.size = kAtomBytes - sizeof(LV2_Atom);
                sequence->atom.type = impl.chunkType;
                continue;
            }
            // Starts an empty sequence, whose size counts only the 8-byte body header. Without
            // this the events of the last block would be played again.
            sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
            sequence->atom.type = impl.sequenceType;
            sequence->body.unit = 0;
            sequence->body.pad = 0;
            if (!atom.midi)
                continue;
            // Events are padded to 8 bytes: a header of 16 and 3 bytes of data rounded up to 8
            // make 24.
            constexpr auto eventBytes = static_cast<std::uint32_t>(
                sizeof(LV2_Atom_Event) + (sizeof(MidiMessage) + 7) / 8 * 8);
            for (std::size_t m = 0; m < messages; ++m) {
                // The atom's size leaves out its own header, so that is added for the comparison
                // with the buffer.
                if (sizeof(LV2_Atom) + sequence->atom.size + eventBytes > kAtomBytes)
                    break;
                // The size already includes the body header, so counted from the body it gives the
                // end of the last event, or the place for the first one.
                auto *event = reinterpret_cast<LV2_Atom_Event *>(
                    reinterpret_cast<std::uint8_t *>(&sequence->body) + sequence->atom.size);
                // Messages carry no time of their own, so all fall on the first frame and keep the
                // order they were sent in.
                event->time.frames = 0;
                // The unpadded 3 bytes: padding belongs to the step to the next event, not to the
                // event's size.
                event->body.size = sizeof(MidiMessage);
                event->body.type = impl.midiType;
                std::memcpy(event + 1, impl.midiBlock[m].bytes, sizeof(MidiMessage));
                sequence->atom.size += eventBytes;
            }
        }
    }
    std::copy_n(left, frames, impl.inputs[0].data());
    std::copy_n(right, frames, impl.inputs[1].data());
    for (LilvInstance *instance : impl.instances)
        lilv_instance_run(instance, frames);
    std::copy_n(impl.outputs[0].data(), frames, left);
    std::copy_n(impl.outputs[1].data(), frames, right);
    // Publishes what the plug-in wrote to its output controls, latency included. For a mono pair
    // the first instance speaks for both.
    for (const Lv2ControlPort &port : impl.controlPorts)
        if (!port.input)
            impl.values[port.index].store(impl.controls[0][port.index], std::memory_order_relaxed);
}

// The latency as last published by run(); until the first block it is the port's initial value,
// and 0 for a plug-in that reports none.
double Lv2Plugin::latencyFrames() const noexcept
{
    if (!m_impl->latencyPort)
        return 0;
    return m_impl->values[*m_impl->latencyPort].load(std::memory_order_relaxed);
}

// Activating again makes the plug-in clear its running state, such as delay lines, while
// connections and control values stay. It must not overlap run().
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

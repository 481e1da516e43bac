// A minimal LV2 host on the system's lilv, independent of the framework that
// built the plug-in: it reads the ports from the bundle's description, connects
// them as the test asks and runs audio through the shared library.

#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Assigns URIDs by insertion order: the nth distinct URI gets n. For example, map("a") gives 1,
// map("b") gives 2, and map("a") again gives 1. Numbering starts at 1, so 0 is never handed out.
// Each lookup is a linear scan.
class UridTable
{
public:
    LV2_URID map(const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) i + 1;
        uris.emplace_back(uri);
        return (LV2_URID) uris.size();
    }

    // IDs outside 1 to size, including 0, unmap to nullptr.
    const char* unmap(LV2_URID urid) const
    {
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }

    // Both features carry `this` as their handle, so the table must stay at the same address while
    // the plug-in instance holds them. The captureless lambdas convert to the plain function
    // pointers LV2 expects.
    LV2_URID_Map mapFeature { this, [](LV2_URID_Map_Handle h, const char* uri) {
                                 return static_cast<UridTable*>(h)->map(uri);
                             } };
    LV2_URID_Unmap unmapFeature { this, [](LV2_URID_Unmap_Handle h, LV2_URID urid) {
                                     return static_cast<UridTable*>(h)->unmap(urid);
                                 } };

private:
    std::vector<std::string> uris;
};

// `other` marks a port of no recognised class; it gets no buffer and is connected with a null
// pointer.
enum class PortKind { audioIn, audioOut, controlIn, controlOut, atomIn, atomOut, other };

struct Port
{
    PortKind kind = PortKind::other;
    bool optional = false;
    std::string symbol;
    // Starts at the described default and is connected by address, so writes by the test or by the
    // plug-in show up here directly.
    float control = 0.0f;
    std::vector<float> audio;
    std::vector<uint64_t> atom; // 8-byte aligned storage for an atom sequence
};

// One MiB per atom port, allocated as 131072 uint64_t words.
constexpr uint32_t atomCapacity = 1 << 20;

struct WorldDeleter
{
    void operator()(LilvWorld* w) const { lilv_world_free(w); }
};

// A test host built directly on lilv. It loads the bundle into its own world, finds the plug-in by
// URI, reads the port descriptions, and instantiates with URID map and unmap, an options list and
// bounded block length. The call order is: check loaded(), call connect() to activate, then call
// run() per block. queuePatchSet goes before a run and patchSetsFromLastRun after it. Port buffers
// live in `ports`, which is sized once, so connected buffers and Port pointers keep their
// addresses.
class LilvHost
{
public:
    LilvHost(double sampleRate, int maxBlock) : rate(sampleRate), maxBlockLength(maxBlock)
    {
        // The trailing slash makes the file URI name the bundle directory.
        LilvNode* bundle = lilv_new_file_uri(world.get(), nullptr, RESONIDA_LV2_BUNDLE "/");
        lilv_world_load_bundle(world.get(), bundle);
        lilv_node_free(bundle);

        LilvNode* uri = lilv_new_uri(world.get(), RESONIDA_LV2_URI);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world.get()), uri);
        lilv_node_free(uri);
        // If the plug-in is not found, no instance is made and loaded() returns false; the other
        // methods assume an instance.
        if (plugin == nullptr)
            return;

        readPorts();

        const LV2_URID intType = urids.map(LV2_ATOM__Int);
        // The options point at the maxBlockLength and minBlockLength members rather than copies,
        // and the final empty entry ends the list.
        options = {
            { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType, &maxBlockLength },
            { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType, &minBlockLength },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        features[0] = { LV2_URID__map, &urids.mapFeature };
        features[1] = { LV2_URID__unmap, &urids.unmapFeature };
        features[2] = { LV2_OPTIONS__options, options.data() };
        // This feature carries no data; it declares that every block length stays within the
        // announced minimum and maximum.
        features[3] = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* list[] = { &features[0], &features[1], &features[2], &features[3], nullptr };

        // Left null if instantiation fails, which loaded() then reports.
        instance = lilv_plugin_instantiate(plugin, rate, list);
    }

    ~LilvHost()
    {
        if (instance != nullptr)
        {
            // Deactivates only when connect() activated the instance, so deactivate is never
            // called without a matching activate.
            if (active)
                lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
    }

    bool loaded() const { return instance != nullptr; }

    // Connects every port, or only those the description does not mark optional.
    void connect(bool includingOptionalPorts)
    {
        // The index into `ports` equals the LV2 port index, because readPorts fills the vector by
        // index.
        for (uint32_t i = 0; i < ports.size(); ++i)
        {
            auto& port = ports[i];
            void* data = nullptr;
            // Skipped optional ports and `other` ports are connected with nullptr, which marks
            // them unconnected to the plug-in.
            if (includingOptionalPorts || !port.optional)
            {
                switch (port.kind)
                {
                    case PortKind::audioIn:
                    case PortKind::audioOut: data = port.audio.data(); break;
                    case PortKind::controlIn:
                    case PortKind::controlOut: data = &port.control; break;
                    case PortKind::atomIn:
                    case PortKind::atomOut: data = port.atom.data(); break;
                    case PortKind::other: break;
                }
            }
            lilv_instance_connect_port(instance, i, data);
        }
        // Activation comes only after every port has been connected.
        lilv_instance_activate(instance);
        active = true;
    }

    // Runs one block; each audio input is filled by the signal function.
    template <typename Signal>
    void run(int numSamples, Signal&& signal)
    {
        // The first audio input in port order gets channel 0, the next gets 1, and so on;
        // numSamples must not exceed maxBlockLength, the size of each audio buffer.
        int inputIndex = 0;
        for (auto& port : ports)
        {
            if (port.kind == PortKind::audioIn)
            {
                for (int i = 0; i < numSamples; ++i)
                    port.audio[(size_t) i] = signal(inputIndex, i);
                ++inputIndex;
            }
            else if (port.kind == PortKind::atomIn)
            {
                // The input sequence is rebuilt on every run, so an empty sequence goes out when
                // nothing is queued.
                writeInputEvents(port);
            }
            else if (port.kind == PortKind::atomOut)
            {
                auto* atom = reinterpret_cast<LV2_Atom*>(port.atom.data());
                // Before each run, an output atom's size is set to the space available, which
                // tells the plug-in how much it may write.
                atom->size = atomCapacity - sizeof(LV2_Atom);
                atom->type = urids.map(LV2_ATOM__Chunk);
            }
        }
        lilv_instance_run(instance, (uint32_t) numSamples);
    }

    // Returns the first port matching both kind and symbol, or nullptr.
    Port* find(PortKind kind, const char* symbol)
    {
        for (auto& port : ports)
            if (port.kind == kind && port.symbol == symbol)
                return &port;
        return nullptr;
    }

    std::vector<Port*> all(PortKind kind)
    {
        std::vector<Port*> result;
        for (auto& port : ports)
            if (port.kind == kind)
                result.push_back(&port);
        return result;
    }

    int maxBlock() const { return maxBlockLength; }
    LilvWorld* getWorld() const { return world.get(); }
    const LilvPlugin* getPlugin() const { return plugin; }

    // Sent to the plug-in as a patch:Set at the start of the next run, as a
    // host's own control for the parameter does.
    void queuePatchSet(const std::string& parameterUri, float value)
    {
        // The URI is mapped now; the value goes out only in the next run's input sequence and is
        // then dropped.
        queuedSets.emplace_back(urids.map(parameterUri.c_str()), value);
    }

    // The patch:Set messages the last run wrote on the output atom port: the
    // parameter's URI and its plain value, in the order they came.
    std::vector<std::pair<std::string, float>> patchSetsFromLastRun()
    {
        std::vector<std::pair<std::string, float>> result;
        const LV2_URID object = urids.map(LV2_ATOM__Object), blank = urids.map(LV2_ATOM__Blank);
        const LV2_URID set = urids.map(LV2_PATCH__Set), property = urids.map(LV2_PATCH__property);
        const LV2_URID value = urids.map(LV2_PATCH__value), urid = urids.map(LV2_ATOM__URID);
        const LV2_URID floatType = urids.map(LV2_ATOM__Float);

        for (auto* port : all(PortKind::atomOut))
        {
            const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(port->atom.data());
            // An output port that does not hold a sequence after the run is skipped.
            if (sequence->atom.type != urids.map(LV2_ATOM__Sequence))
                continue;

            LV2_ATOM_SEQUENCE_FOREACH(sequence, event)
            {
                // Only object or blank atoms whose object type is patch:Set count; every other
                // event is ignored.
                if (event->body.type != object && event->body.type != blank)
                    continue;
                const auto* message = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
                if (message->body.otype != set)
                    continue;

                const LV2_Atom* key = nullptr;
                const LV2_Atom* number = nullptr;
                // lv2_atom_object_get takes key and destination pairs, terminated by 0, and leaves
                // a destination null when its key is absent.
                lv2_atom_object_get(message, property, &key, value, &number, 0);
                // A missing or wrongly typed property or value is still recorded, under a
                // placeholder name with a NaN value. It therefore appears as an extra entry in
                // lastValues, and the size check in expectEveryParameterHeard catches it.
                if (key == nullptr || number == nullptr || key->type != urid || number->type != floatType)
                {
                    result.emplace_back("(malformed patch:Set)", std::nanf(""));
                    continue;
                }
                const char* uri = urids.unmap(reinterpret_cast<const LV2_Atom_URID*>(key)->body);
                // A URID this table never handed out is reported as "(unmapped)".
                result.emplace_back(uri != nullptr ? uri : "(unmapped)", reinterpret_cast<const LV2_Atom_Float*>(number)->body);
            }
        }
        return result;
    }

    // The plug-in's state, as a host saves it with a session.
    std::unique_ptr<LilvState, void (*)(LilvState*)> saveState()
    {
        // Saves the state as plain, portable data through the instance's state interface; the
        // pointer is null on failure and freed with lilv_state_free.
        return { lilv_state_new_from_instance(plugin, instance, &urids.mapFeature, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr),
                 lilv_state_free };
    }

    void restoreState(const LilvState* state)
    {
        // Restores into the running instance with no extra features and no flags.
        lilv_state_restore(state, instance, nullptr, nullptr, 0, nullptr);
    }

    // A preset from the bundle (the plug-in's programs), by URI.
    std::unique_ptr<LilvState, void (*)(LilvState*)> loadPreset(const char* uri)
    {
        // Loads the preset's own description into the world first, so that the state can be built
        // from it; the result is null when the world has no such preset.
        LilvNode* node = lilv_new_uri(world.get(), uri);
        lilv_world_load_resource(world.get(), node);
        LilvState* state = lilv_state_new_from_world(world.get(), &urids.mapFeature, node);
        lilv_node_free(node);
        return { state, lilv_state_free };
    }

private:
    // Writes a sequence in frame time. Each queued pair becomes a patch:Set object at frame 0,
    // carrying the parameter's URID as property and a float as value. Clearing the queue
    // afterwards means each value is sent once.
    void writeInputEvents(Port& port)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &urids.mapFeature);
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(port.atom.data()), atomCapacity);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);
        for (const auto& [parameter, value] : queuedSets)
        {
            lv2_atom_forge_frame_time(&forge, 0);
            LV2_Atom_Forge_Frame message;
            lv2_atom_forge_object(&forge, &message, 0, urids.map(LV2_PATCH__Set));
            lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__property));
            lv2_atom_forge_urid(&forge, parameter);
            lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__value));
            lv2_atom_forge_float(&forge, value);
            lv2_atom_forge_pop(&forge, &message);
        }
        lv2_atom_forge_pop(&forge, &sequence);
        queuedSets.clear();
    }

    // Classifies each port by class and direction, sizes its buffer, and records its symbol and
    // whether the description marks it connection-optional.
    void readPorts()
    {
        auto node = [this](const char* uri) { return lilv_new_uri(world.get(), uri); };
        LilvNode* audio = node(LV2_CORE__AudioPort);
        LilvNode* control = node(LV2_CORE__ControlPort);
        LilvNode* atom = node(LV2_ATOM__AtomPort);
        LilvNode* input = node(LV2_CORE__InputPort);
        LilvNode* optional = node(LV2_CORE__connectionOptional);

        const uint32_t count = lilv_plugin_get_num_ports(plugin);
        std::vector<float> defaults(count, 0.0f);
        // lilv writes NaN for a port with no described default; control ports replace that with 0
        // below.
        lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());

        // This is the only place `ports` is sized, so its elements never move after this point.
        ports.resize(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            const LilvPort* lp = lilv_plugin_get_port_by_index(plugin, i);
            auto& port = ports[i];
            const bool in = lilv_port_is_a(plugin, lp, input);
            port.symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, lp));
            port.optional = lilv_port_has_property(plugin, lp, optional);
            if (lilv_port_is_a(plugin, lp, audio))
            {
                port.kind = in ? PortKind::audioIn : PortKind::audioOut;
                port.audio.assign((size_t) maxBlockLength, 0.0f);
            }
            else if (lilv_port_is_a(plugin, lp, control))
            {
                port.kind = in ? PortKind::controlIn : PortKind::controlOut;
                port.control = std::isnan(defaults[i]) ? 0.0f : defaults[i];
            }
            else if (lilv_port_is_a(plugin, lp, atom))
            {
                port.kind = in ? PortKind::atomIn : PortKind::atomOut;
                port.atom.assign(atomCapacity / sizeof(uint64_t), 0);
            }
        }

        for (auto* n : { audio, control, atom, input, optional })
            lilv_node_free(n);
    }

    // Declared first, so the world exists before the constructor body uses it and is destroyed
    // after every other member; the destructor body frees the instance before any member is
    // destroyed.
    std::unique_ptr<LilvWorld, WorldDeleter> world { lilv_world_new() };
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    bool active = false;
    double rate;
    // Held as int32_t because the options describe it as an atom Int of sizeof(int32_t) bytes,
    // read through its address.
    int32_t maxBlockLength;
    int32_t minBlockLength = 1;
    UridTable urids;
    std::vector<LV2_Options_Option> options;
    LV2_Feature features[4] {};
    std::vector<Port> ports;
    std::vector<std::pair<LV2_URID, float>> queuedSets;
};

// Maps (seed, channel, index) to a hashed value, so the same triple always gives the same sample.
// The low 24 bits divided by 0x800000, minus 1, give a value in [-1, 1): 0 gives -1, and 0xffffff
// gives just under 1.
float noiseSample(unsigned seed, int channel, long index)
{
    // Cheap deterministic noise: the same value for the same (seed, channel, index).
    auto x = (uint32_t) (seed * 2654435761u) ^ (uint32_t) (channel * 40503u) ^ (uint32_t) (index * 2246822519u);
    x ^= x >> 15;
    x *= 2654435761u;
    x ^= x >> 13;
    return (float) (x & 0xffffff) / (float) 0x800000 - 1.0f;
}

// Checks only the first n samples, the part of the buffer the last run wrote.
bool finite(const std::vector<float>& v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[(size_t) i]))
            return false;
    return true;
}

// Block sizes from 1 to 512, never above the 512 the tests pass as the maximum; cycling through
// them mixes single-sample, odd and full blocks.
const int blockPattern[] = { 512, 1, 7, 64, 300, 512, 1, 1, 100 };
} // namespace

TEST(Lv2LilvHost, FindsThePluginAndItsMainStereoPorts)
{
    LilvHost host(48000.0, 512);
    ASSERT_TRUE(host.loaded()) << "could not load " RESONIDA_LV2_URI " from " RESONIDA_LV2_BUNDLE;

    // Exactly two audio inputs must be required; any further inputs, such as a sidechain, count
    // only if they are marked optional.
    int requiredIns = 0;
    for (auto* port : host.all(PortKind::audioIn))
        requiredIns += port->optional ? 0 : 1;
    EXPECT_EQ(requiredIns, 2);
    EXPECT_EQ(host.all(PortKind::audioOut).size(), 2u);
    EXPECT_NE(host.find(PortKind::controlOut, "latency"), nullptr);
    EXPECT_NE(host.find(PortKind::controlIn, "enabled"), nullptr);
}

// Hosts show the maintainer from the description: a name, and a mailbox only
// if it is a real one (an empty address would resolve to the file itself).
TEST(Lv2LilvHost, TheMaintainerHasANameAndNoMailboxButARealOne)
{
    LilvHost host(48000.0, 512);
    ASSERT_TRUE(host.loaded());
    using Node = std::unique_ptr<LilvNode, void (*)(LilvNode*)>;
    const Node name(lilv_plugin_get_author_name(host.getPlugin()), lilv_node_free);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(lilv_node_as_string(name.get()), "Resonida");
    const Node email(lilv_plugin_get_author_email(host.getPlugin()), lilv_node_free);
    if (email != nullptr)
    {
        // rfind with position 0 checks only whether the URI starts with "mailto:".
        EXPECT_EQ(std::string(lilv_node_as_uri(email.get())).rfind("mailto:", 0), 0u) << lilv_node_as_uri(email.get());
    }
}

// Hosts may leave ports marked optional unconnected; the plug-in must cope,
// and it must also cope with a host that connects every one of them.
TEST(Lv2LilvHost, ProcessesWithEveryPortConnectedOrOnlyTheRequiredOnes)
{
    for (const bool connectOptional : { true, false })
    {
        SCOPED_TRACE(connectOptional ? "every port connected" : "optional ports left unconnected");
        LilvHost host(48000.0, 512);
        ASSERT_TRUE(host.loaded());
        host.connect(connectOptional);

        long position = 0;
        double outputEnergy = 0.0;
        for (int b = 0; b < 200; ++b)
        {
            // Input position carries across blocks, so the noise stays continuous whatever the
            // block size.
            const int n = blockPattern[b % std::size(blockPattern)];
            host.run(n, [&](int channel, int i) { return 0.25f * noiseSample(1u, channel, position + i); });
            position += n;
            for (auto* out : host.all(PortKind::audioOut))
            {
                ASSERT_TRUE(finite(out->audio, n)) << "block " << b;
                for (int i = 0; i < n; ++i)
                    outputEnergy += (double) out->audio[(size_t) i] * out->audio[(size_t) i];
            }
        }
        EXPECT_GT(outputEnergy, 0.0) << "noise in, silence out";

        // The latency port is only read when optional ports were connected, since otherwise it may
        // have no buffer.
        if (connectOptional)
        {
            const float latency = host.find(PortKind::controlOut, "latency")->control;
            EXPECT_GE(latency, 0.0f);
            // The reported latency must be a whole number of samples.
            EXPECT_EQ(latency, std::floor(latency));
        }
    }
}

// With "enabled" off the plug-in is bypassed: the input comes out delayed by
// exactly the latency the plug-in reports on its latency port.
TEST(Lv2LilvHost, DisabledPluginPassesTheInputDelayedByItsReportedLatency)
{
    LilvHost host(48000.0, 512);
    ASSERT_TRUE(host.loaded());
    host.connect(true);

    // One processed block first, so the latency port holds the current latency.
    host.run(512, [](int channel, int i) { return 0.25f * noiseSample(2u, channel, i); });
    const int latency = (int) host.find(PortKind::controlOut, "latency")->control;

    host.find(PortKind::controlIn, "enabled")->control = 0.0f;
    const auto outputs = host.all(PortKind::audioOut);
    // Starts at 512 because the first block already used noise positions 0 to 511, so the input
    // continues without a jump. Output sample `position + i` must equal the input `latency`
    // samples earlier, or zero before the start.
    long position = 512;
    int mismatches = 0;
    for (int b = 0; b < 100; ++b)
    {
        const int n = blockPattern[b % std::size(blockPattern)];
        host.run(n, [&](int channel, int i) { return 0.25f * noiseSample(2u, channel, position + i); });
        for (int ch = 0; ch < (int) outputs.size(); ++ch)
            for (int i = 0; i < n; ++i)
            {
                const long source = position + i - latency;
                const float expected = source >= 0 ? 0.25f * noiseSample(2u, ch, source) : 0.0f;
                // The counter rises only on a mismatch, and only the first three mismatches are
                // reported in detail.
                if (outputs[(size_t) ch]->audio[(size_t) i] != expected && ++mismatches <= 3)
                    ADD_FAILURE() << "channel " << ch << " sample " << position + i << ": "
                                  << outputs[(size_t) ch]->audio[(size_t) i] << " instead of " << expected;
            }
        position += n;
    }
    EXPECT_EQ(mismatches, 0) << "latency " << latency;
}

// A host offers an enumerated parameter's items and sends the chosen item's
// value as the parameter's new plain value: the items must be distinct values
// spanning the parameter's range, with the default among them.
TEST(Lv2LilvHost, EnumeratedParametersListTheirItemsAsPlainValues)
{
    LilvHost host(48000.0, 512);
    ASSERT_TRUE(host.loaded());
    LilvWorld* world = host.getWorld();

    auto uri = [world](const char* u) { return std::unique_ptr<LilvNode, void (*)(LilvNode*)>(lilv_new_uri(world, u), lilv_node_free); };
    const auto type = uri(LILV_NS_RDF "type");
    const auto parameterClass = uri(LV2_CORE_PREFIX "Parameter");
    const auto scalePoint = uri(LV2_CORE__scalePoint);
    const auto value = uri(LILV_NS_RDF "value");
    const auto minimum = uri(LV2_CORE__minimum);
    const auto maximum = uri(LV2_CORE__maximum);
    const auto defaultValue = uri(LV2_CORE__default);
    // Reads the first matching object as a float, or NaN if it is absent; a NaN default is never
    // found among the items.
    auto number = [world](const LilvNode* subject, const LilvNode* predicate) {
        LilvNode* n = lilv_world_get(world, subject, predicate, nullptr);
        const float v = n != nullptr ? lilv_node_as_float(n) : std::nanf("");
        lilv_node_free(n);
        return v;
    };

    int enumerations = 0;
    LilvNodes* parameters = lilv_world_find_nodes(world, nullptr, type.get(), parameterClass.get());
    // Only parameters with scale points are checked. Each item must lie within [minimum, maximum],
    // values must be distinct after sorting, the default must be one of them, and the lowest to
    // highest items must span exactly maximum - minimum. For example, items 0, 1 and 2 on a range
    // of 0 to 2 pass, while 0 and 1 fail the span check.
    LILV_FOREACH(nodes, i, parameters)
    {
        const LilvNode* parameter = lilv_nodes_get(parameters, i);
        LilvNodes* points = lilv_world_find_nodes(world, parameter, scalePoint.get(), nullptr);
        std::vector<float> items;
        LILV_FOREACH(nodes, j, points)
            items.push_back(number(lilv_nodes_get(points, j), value.get()));
        lilv_nodes_free(points);
        if (items.empty())
            continue;

        ++enumerations;
        const std::string name = lilv_node_as_uri(parameter);
        const float lo = number(parameter, minimum.get());
        const float hi = number(parameter, maximum.get());
        for (const float item : items)
        {
            EXPECT_GE(item, lo) << name;
            EXPECT_LE(item, hi) << name;
        }
        std::sort(items.begin(), items.end());
        EXPECT_EQ(std::adjacent_find(items.begin(), items.end()), items.end()) << name << ": two items share a value";
        EXPECT_NE(std::find(items.begin(), items.end(), number(parameter, defaultValue.get())), items.end())
            << name << ": the default is not one of the items";
        EXPECT_EQ(items.back() - items.front(), hi - lo) << name << ": the items do not span the range";
    }
    lilv_nodes_free(parameters);
    EXPECT_GT(enumerations, 0);
}

//==============================================================================
// A host learns a parameter's value only from the plug-in's patch:Set
// messages: it must hear every one from the first run on, and again after a
// program or a saved state changes them.
namespace
{
// Parameter URIs are the plug-in URI, a colon, then the parameter ID, as the "b1_used" entries
// below are built.
constexpr char parameterPrefix[] = RESONIDA_LV2_URI ":";
// The exact number of parameters the description must list.
constexpr size_t numParameters = 799;

// Every parameter the description lists, with its default plain value.
std::map<std::string, float> describedDefaults(LilvWorld* world)
{
    auto uri = [world](const char* u) { return std::unique_ptr<LilvNode, void (*)(LilvNode*)>(lilv_new_uri(world, u), lilv_node_free); };
    const auto type = uri(LILV_NS_RDF "type");
    const auto parameterClass = uri(LV2_CORE_PREFIX "Parameter");
    const auto defaultValue = uri(LV2_CORE__default);

    std::map<std::string, float> result;
    LilvNodes* parameters = lilv_world_find_nodes(world, nullptr, type.get(), parameterClass.get());
    LILV_FOREACH(nodes, i, parameters)
    {
        const LilvNode* parameter = lilv_nodes_get(parameters, i);
        LilvNode* d = lilv_world_get(world, parameter, defaultValue.get(), nullptr);
        // A parameter without a described default maps to NaN, which sameValue never matches, so
        // it would count as a wrong value.
        result[lilv_node_as_uri(parameter)] = d != nullptr ? lilv_node_as_float(d) : std::nanf("");
        lilv_node_free(d);
    }
    lilv_nodes_free(parameters);
    return result;
}

// The last value each parameter was set to, by URI.
std::map<std::string, float> lastValues(const std::vector<std::pair<std::string, float>>& sets)
{
    // Later messages overwrite earlier ones: the pairs (a, 1) then (a, 2) leave a = 2.
    std::map<std::string, float> result;
    for (const auto& [uri, value] : sets)
        result[uri] = value;
    return result;
}

// The description holds defaults as text; allow for its rounding.
bool sameValue(float heard, float expected)
{
    // The tolerance is 1e-4 relative to the expected value, but at least 1e-4 absolute: 2500
    // allows ±0.25, and 0.5 allows ±1e-4.
    return std::abs(heard - expected) <= 1e-4f * std::max(1.0f, std::abs(expected));
}

// Every described parameter was heard with the expected value (the default
// unless `expected` names it), and nothing else was.
void expectEveryParameterHeard(const std::vector<std::pair<std::string, float>>& sets,
                               const std::map<std::string, float>& defaults,
                               const std::map<std::string, float>& expected = {})
{
    // Counts missing and wrong parameters, reporting only the first five of each. The size
    // comparison also catches URIs the description does not list, including malformed or unmapped
    // placeholders.
    const auto heard = lastValues(sets);
    int missing = 0, wrong = 0;
    for (const auto& [uri, defaultValue] : defaults)
    {
        const auto it = heard.find(uri);
        if (it == heard.end())
        {
            if (++missing <= 5)
                ADD_FAILURE() << uri << ": no patch:Set";
            continue;
        }
        const auto e = expected.find(uri);
        const float want = e != expected.end() ? e->second : defaultValue;
        if (! sameValue(it->second, want) && ++wrong <= 5)
            ADD_FAILURE() << uri << ": the host was told " << it->second << " instead of " << want;
    }
    EXPECT_EQ(missing, 0) << "parameters the host never heard of";
    EXPECT_EQ(wrong, 0) << "parameters the host was told a wrong value";
    EXPECT_EQ(heard.size(), defaults.size()) << "patch:Set for parameters the description does not list";
}

void runSilence(LilvHost& host, int n = 256)
{
    host.run(n, [](int, int) { return 0.0f; });
}
} // namespace

TEST(Lv2LilvHostParameterValues, TheFirstRunTellsTheHostEveryParametersValue)
{
    LilvHost host(48000.0, 512);
    ASSERT_TRUE(host.loaded());
    // The description must list every parameter before any run is checked.
    const auto defaults = describedDefaults(host.getWorld());
    ASSERT_EQ(defaults.size(), numParameters);
    host.connect(true);

    runSilence(host);
    expectEveryParameterHeard(host.patchSetsFromLastRun(), defaults);

    // Told once: the next runs carry only what changes.
    runSilence(host);
    // The second run may send nothing, because no parameter changed since the first run.
    EXPECT_TRUE(host.patchSetsFromLastRun().empty());
}

// A session reopened: the values come back from the saved state, and the host
// hears every one of them, those the user changed and the rest.
TEST(Lv2LilvHostParameterValues, AfterAStateRestoreTheHostHearsEveryRestoredValue)
{
    const std::map<std::string, float> changed {
        { std::string(parameterPrefix) + "b1_used", 1.0f },  { std::string(parameterPrefix) + "b1_freq", 2500.0f },
        { std::string(parameterPrefix) + "b1_gain", -7.5f }, { std::string(parameterPrefix) + "b1_q", 2.5f },
        { std::string(parameterPrefix) + "output", -3.5f },  { std::string(parameterPrefix) + "eq_mode", 2.0f },
        { std::string(parameterPrefix) + "lp_res", 3.0f },   { std::string(parameterPrefix) + "comp_on", 1.0f },
        { std::string(parameterPrefix) + "comp_thresh", -30.0f },
    };

    LilvHost source(48000.0, 512);
    ASSERT_TRUE(source.loaded());
    const auto defaults = describedDefaults(source.getWorld());
    for (const auto& entry : changed)
        ASSERT_EQ(defaults.count(entry.first), 1u) << entry.first;
    source.connect(true);
    // The first run gets the initial full report out of the way. The queued sets go out on the
    // second run, and the state is saved only after the plug-in has taken them.
    runSilence(source);
    for (const auto& [uri, value] : changed)
        source.queuePatchSet(uri, value);
    runSilence(source);
    const auto state = source.saveState();
    ASSERT_NE(state, nullptr);

    LilvHost target(48000.0, 512);
    ASSERT_TRUE(target.loaded());
    target.connect(true);
    // Two silent runs let the target's initial report pass before the restore, so the run after it
    // shows only what the restore sent.
    runSilence(target);
    runSilence(target);
    target.restoreState(state.get());
    runSilence(target);
    expectEveryParameterHeard(target.patchSetsFromLastRun(), defaults, changed);
}

// A program chosen from the host's preset list: every value it brings, and
// those it leaves alone, reach the host, the same as from a state saved with it.
TEST(Lv2LilvHostParameterValues, AfterAProgramTheHostHearsEveryValueOfIt)
{
    LilvHost host(48000.0, 512);
    ASSERT_TRUE(host.loaded());
    const auto defaults = describedDefaults(host.getWorld());
    // The preset is loaded from the world before the instance runs and is applied only after a
    // first silent run.
    const auto preset = host.loadPreset(RESONIDA_LV2_URI ":preset2");
    ASSERT_NE(preset, nullptr);
    host.connect(true);
    runSilence(host);

    host.restoreState(preset.get());
    runSilence(host);
    const auto sets = host.patchSetsFromLastRun();
    const auto program = lastValues(sets);
    // The report after the program must cover every parameter, and the program must change at
    // least one value from its default.
    ASSERT_EQ(program.size(), numParameters);
    int differFromDefault = 0;
    for (const auto& [uri, value] : program)
        differFromDefault += defaults.count(uri) != 0 && ! sameValue(value, defaults.at(uri)) ? 1 : 0;
    EXPECT_GT(differFromDefault, 0) << "the program changed nothing the host was told of";

    // A state saved after the program, restored into a fresh instance, must report the same values
    // the program produced.
    const auto saved = host.saveState();
    LilvHost reopened(48000.0, 512);
    ASSERT_TRUE(reopened.loaded());
    reopened.connect(true);
    runSilence(reopened);
    reopened.restoreState(saved.get());
    runSilence(reopened);
    expectEveryParameterHeard(reopened.patchSetsFromLastRun(), defaults, program);
}

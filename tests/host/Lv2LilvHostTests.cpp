// A minimal LV2 host on the system's lilv, independent of the framework that
// built the plug-in: it reads the ports from the bundle's description, connects
// them as the test asks and runs audio through the shared library.

#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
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

    const char* unmap(LV2_URID urid) const
    {
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }

    LV2_URID_Map mapFeature { this, [](LV2_URID_Map_Handle h, const char* uri) {
                                 return static_cast<UridTable*>(h)->map(uri);
                             } };
    LV2_URID_Unmap unmapFeature { this, [](LV2_URID_Unmap_Handle h, LV2_URID urid) {
                                     return static_cast<UridTable*>(h)->unmap(urid);
                                 } };

private:
    std::vector<std::string> uris;
};

enum class PortKind { audioIn, audioOut, controlIn, controlOut, atomIn, atomOut, other };

struct Port
{
    PortKind kind = PortKind::other;
    bool optional = false;
    std::string symbol;
    float control = 0.0f;
    std::vector<float> audio;
    std::vector<uint64_t> atom; // 8-byte aligned storage for an atom sequence
};

constexpr uint32_t atomCapacity = 1 << 20;

struct WorldDeleter
{
    void operator()(LilvWorld* w) const { lilv_world_free(w); }
};

class LilvHost
{
public:
    LilvHost(double sampleRate, int maxBlock) : rate(sampleRate), maxBlockLength(maxBlock)
    {
        LilvNode* bundle = lilv_new_file_uri(world.get(), nullptr, RESONIDA_LV2_BUNDLE "/");
        lilv_world_load_bundle(world.get(), bundle);
        lilv_node_free(bundle);

        LilvNode* uri = lilv_new_uri(world.get(), RESONIDA_LV2_URI);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world.get()), uri);
        lilv_node_free(uri);
        if (plugin == nullptr)
            return;

        readPorts();

        const LV2_URID intType = urids.map(LV2_ATOM__Int);
        options = {
            { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType, &maxBlockLength },
            { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType, &minBlockLength },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        features[0] = { LV2_URID__map, &urids.mapFeature };
        features[1] = { LV2_URID__unmap, &urids.unmapFeature };
        features[2] = { LV2_OPTIONS__options, options.data() };
        features[3] = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* list[] = { &features[0], &features[1], &features[2], &features[3], nullptr };

        instance = lilv_plugin_instantiate(plugin, rate, list);
    }

    ~LilvHost()
    {
        if (instance != nullptr)
        {
            if (active)
                lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
    }

    bool loaded() const { return instance != nullptr; }

    // Connects every port, or only those the description does not mark optional.
    void connect(bool includingOptionalPorts)
    {
        for (uint32_t i = 0; i < ports.size(); ++i)
        {
            auto& port = ports[i];
            void* data = nullptr;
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
        lilv_instance_activate(instance);
        active = true;
    }

    // Runs one block; each audio input is filled by the signal function.
    template <typename Signal>
    void run(int numSamples, Signal&& signal)
    {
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
                auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(port.atom.data());
                seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
                seq->atom.type = urids.map(LV2_ATOM__Sequence);
                seq->body.unit = 0;
                seq->body.pad = 0;
            }
            else if (port.kind == PortKind::atomOut)
            {
                auto* atom = reinterpret_cast<LV2_Atom*>(port.atom.data());
                atom->size = atomCapacity - sizeof(LV2_Atom);
                atom->type = urids.map(LV2_ATOM__Chunk);
            }
        }
        lilv_instance_run(instance, (uint32_t) numSamples);
    }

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

private:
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
        lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());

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

    std::unique_ptr<LilvWorld, WorldDeleter> world { lilv_world_new() };
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    bool active = false;
    double rate;
    int32_t maxBlockLength;
    int32_t minBlockLength = 1;
    UridTable urids;
    std::vector<LV2_Options_Option> options;
    LV2_Feature features[4] {};
    std::vector<Port> ports;
};

float noiseSample(unsigned seed, int channel, long index)
{
    // Cheap deterministic noise: the same value for the same (seed, channel, index).
    auto x = (uint32_t) (seed * 2654435761u) ^ (uint32_t) (channel * 40503u) ^ (uint32_t) (index * 2246822519u);
    x ^= x >> 15;
    x *= 2654435761u;
    x ^= x >> 13;
    return (float) (x & 0xffffff) / (float) 0x800000 - 1.0f;
}

bool finite(const std::vector<float>& v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[(size_t) i]))
            return false;
    return true;
}

const int blockPattern[] = { 512, 1, 7, 64, 300, 512, 1, 1, 100 };
} // namespace

TEST(Lv2LilvHost, FindsThePluginAndItsMainStereoPorts)
{
    LilvHost host(48000.0, 512);
    ASSERT_TRUE(host.loaded()) << "could not load " RESONIDA_LV2_URI " from " RESONIDA_LV2_BUNDLE;

    int requiredIns = 0;
    for (auto* port : host.all(PortKind::audioIn))
        requiredIns += port->optional ? 0 : 1;
    EXPECT_EQ(requiredIns, 2);
    EXPECT_EQ(host.all(PortKind::audioOut).size(), 2u);
    EXPECT_NE(host.find(PortKind::controlOut, "latency"), nullptr);
    EXPECT_NE(host.find(PortKind::controlIn, "enabled"), nullptr);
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

        if (connectOptional)
        {
            const float latency = host.find(PortKind::controlOut, "latency")->control;
            EXPECT_GE(latency, 0.0f);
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
    auto number = [world](const LilvNode* subject, const LilvNode* predicate) {
        LilvNode* n = lilv_world_get(world, subject, predicate, nullptr);
        const float v = n != nullptr ? lilv_node_as_float(n) : std::nanf("");
        lilv_node_free(n);
        return v;
    };

    int enumerations = 0;
    LilvNodes* parameters = lilv_world_find_nodes(world, nullptr, type.get(), parameterClass.get());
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

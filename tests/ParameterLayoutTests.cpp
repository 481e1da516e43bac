/*
 * Verifies the complete parameter layout as a host sees it through rdtest::LayoutHost. The checks
 * cover the 799 IDs in host order, unique IDs and host numbers, the group tree and where the
 * ungrouped parameters sit, display names, float ranges, skews and defaults, switch and choice
 * defaults, and text conversion in both directions, including non-finite input. The expected data
 * is written out here on its own (the suffix tables, expectedHostOrder, floatCases and the choice
 * table) rather than taken from the layout code. representativeOf maps each indexed ID to the row
 * that defines its family. One LayoutHost is shared by every ParameterLayout test, and the final
 * test builds two separate hosts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "parameters/ChoiceLists.h"
#include "parameters/ModulationTargets.h"
#include "parameters/ParamIds.h"
#include "tests/ParameterTestSupport.h"

namespace
{
// Sixteen suffixes in their order within one band; the band groups are expected to hold 16
// parameters each.
const char* const bandSuffixes[] = { "used", "bypass", "freq",  "gain",   "q",  "shape", "slope", "place",
                                     "dyn",  "thresh", "range", "ratio", "attack", "release", "sc", "spec" };
// Nine suffixes for each of the six saturation bands.
const char* const satBandSuffixes[] = { "style", "drive", "dyn", "tone", "fb", "mix", "level", "on", "solo" };
// Ten suffixes for each of the four modulation sources.
const char* const modSuffixes[] = { "type", "shape", "rate", "sync", "phase", "attack", "release", "sens", "input",
                                    "smooth" };
// Three suffixes for each of the eight routes.
const char* const routeSuffixes[] = { "src", "dst", "amt" };
// Nine suffixes shared by the full-mix delay slot (dlf_) and the 24 band delay slots (bN_dl).
const char* const echoSuffixes[] = { "on", "sync", "time", "fb", "tone", "pp", "spread", "duck", "mix" };

// Host order written out from the identifier tables, independently of the layout code.
std::vector<juce::String> expectedHostOrder()
{
    // IDs are appended in host order, so each vector index is the expected host position.
    std::vector<juce::String> ids;
    // Appends a fixed list of global IDs, keeping its order.
    const auto addAll = [&ids](std::initializer_list<const char*> words)
    {
        for (const auto* w : words)
            ids.emplace_back(w);
    };

    // 24 bands of 16 fill positions 0 to 383, which puts b24_spec at 383 and sat_on at 384, as the
    // anchors in the first test expect.
    for (int b = 1; b <= 24; ++b)
        for (const auto* s : bandSuffixes)
            ids.push_back("b" + juce::String(b) + "_" + s);

    // Nine saturation globals at 384 to 392.
    addAll({ "sat_on", "sat_bands", "sat_x1", "sat_x2", "sat_x3", "sat_x4", "sat_x5", "sat_os", "sat_mix" });

    // Six saturation bands of 9 fill 393 to 446, so m1_type lands at 447.
    for (int b = 1; b <= 6; ++b)
        for (const auto* s : satBandSuffixes)
            ids.push_back("s" + juce::String(b) + "_" + s);

    // Four sources of 10 fill 447 to 486, so r1_src lands at 487.
    for (int m = 1; m <= 4; ++m)
        for (const auto* s : modSuffixes)
            ids.push_back("m" + juce::String(m) + "_" + s);

    // Eight routes of 3 fill 487 to 510, so dly_on lands at 511.
    for (int r = 1; r <= 8; ++r)
        for (const auto* s : routeSuffixes)
            ids.push_back("r" + juce::String(r) + "_" + s);

    addAll({ "dly_on", "dly_mix" });

    // k == 0 builds the full-mix slot with the dlf_ prefix, and k from 1 to 24 builds bK_dl. The
    // 25 slots of 9 fill 513 to 737.
    for (int k = 0; k <= 24; ++k)
        for (const auto* s : echoSuffixes)
            ids.push_back((k == 0 ? juce::String("dlf_") : "b" + juce::String(k) + "_dl") + s);

    // Tape fills 738 to 746, then the double tracker 747 to 771, the compressor 772 to 790, and
    // the last eight globals 791 to 798, for 799 IDs.
    addAll({ "tape_on", "tape_speed", "tape_drive", "tape_bias", "tape_bump", "tape_hf", "tape_wow", "tape_hiss",
             "tape_mix" });
    addAll({ "adt_on", "adt_band", "adt_lo", "adt_hi", "adt_delay", "adt_depth", "adt_rate", "adt_drift", "adt_fb",
             "adt_spread", "adt_tone", "adt_level", "adt_flip", "adt_rot", "adt_rotfast", "adt_rotdepth",
             "adt_rotspeed", "adt_rotwobble", "adt_rotstop", "adt_rotall", "adt_rotdrive", "adt_rothorn",
             "adt_rotdist", "adt_rotbal", "adt_rotspread" });
    addAll({ "comp_on", "comp_thresh", "comp_ratio", "comp_knee", "comp_curve", "comp_ethresh", "comp_eratio",
             "comp_attack", "comp_release", "comp_ashape", "comp_rshape", "comp_mode", "comp_sc", "comp_schpf",
             "comp_look", "comp_link", "comp_drive", "comp_makeup", "comp_mix" });
    addAll({ "output", "analyzer", "solo_band", "auto_gain", "gain_scale", "character", "eq_mode", "lp_res" });
    return ids;
}

// The default as the host sees it, normalised (the override is private).
float defaultOf(const juce::AudioProcessorParameter& p)
{
    // Goes through the AudioProcessorParameter base so the normalised default can be read from any
    // parameter type.
    return p.getDefaultValue();
}

// The number the host gives a parameter: a 31-multiplier string hash, top bit cleared.
juce::uint32 hostNumber(const juce::String& id)
{
    // Starts at zero and, for each character, multiplies by 31 and adds the character's code. For
    // "ab" that gives 31 * 97 + 98 = 3105.
    juce::uint32 hash = 0;

    // The IDs are limited to lowercase ASCII, digits and underscore (checked below), so each
    // character's value is its ASCII code.
    for (auto p = id.getCharPointer(); ! p.isEmpty(); ++p)
        hash = 31u * hash + static_cast<juce::uint32>(*p);

    // Clearing the top bit keeps the result in 31 bits; uniqueness is checked on this masked
    // value.
    return hash & 0x7FFFFFFFu;
}

class ParameterLayout : public ::testing::Test
{
protected:
    // Builds one host for the whole suite, so a test that changes a value must put it back before
    // it ends, as the non-finite test does for b1_freq.
    static void SetUpTestSuite() { host = new rdtest::LayoutHost(); }
    static void TearDownTestSuite()
    {
        delete host;
        host = nullptr;
    }

    // Owned by the suite; it is null outside SetUpTestSuite and TearDownTestSuite.
    static rdtest::LayoutHost* host;
};

rdtest::LayoutHost* ParameterLayout::host = nullptr;
} // namespace

TEST_F(ParameterLayout, DeclaresEveryParameterInHostOrder)
{
    const auto expected = expectedHostOrder();
    // Checking the size of the expected list first separates a mistake in that list from a
    // mismatch in the layout.
    ASSERT_EQ(expected.size(), 799u);
    ASSERT_EQ(host->getParameters().size(), 799);

    // Compares every position and reports each mismatch with its index, rather than stopping at
    // the first one.
    for (int i = 0; i < 799; ++i)
        EXPECT_EQ(host->idAt(i), expected[(size_t) i]) << "position " << i;

    // Spot checks that pin the section boundaries worked out in expectedHostOrder, so they still
    // hold if that function and the layout drift together.
    const std::pair<int, const char*> anchors[] = { { 0, "b1_used" },   { 383, "b24_spec" }, { 384, "sat_on" },
                                                    { 393, "s1_style" }, { 447, "m1_type" },  { 487, "r1_src" },
                                                    { 511, "dly_on" },  { 513, "dlf_on" },   { 522, "b1_dlon" },
                                                    { 737, "b24_dlmix" }, { 738, "tape_on" }, { 747, "adt_on" },
                                                    { 772, "comp_on" }, { 791, "output" },   { 798, "lp_res" } };

    for (const auto& [index, id] : anchors)
        EXPECT_EQ(host->idAt(index), juce::String(id)) << index;
}

TEST_F(ParameterLayout, IdentifiersAndHostNumbersAreDistinctAndVersioned)
{
    std::set<juce::String> ids;
    std::set<juce::uint32> numbers;

    for (auto* p : host->getParameters())
    {
        // Every parameter must carry an ID. The checks then require a version hint of 1, at most
        // 13 characters, and only lowercase letters, digits and underscore.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p);
        ASSERT_NE(withId, nullptr);
        EXPECT_EQ(withId->getVersionHint(), 1) << withId->paramID;
        EXPECT_LE(withId->paramID.length(), 13) << withId->paramID;
        EXPECT_TRUE(withId->paramID.containsOnly("abcdefghijklmnopqrstuvwxyz0123456789_")) << withId->paramID;
        ids.insert(withId->paramID);
        // Host numbers are collected as well as IDs, because two IDs with the same number could
        // not be told apart by the number the host uses.
        numbers.insert(hostNumber(withId->paramID));
    }

    // The sets drop repeats, so 799 entries in each means no ID and no host number occurs twice.
    EXPECT_EQ(ids.size(), 799u);
    EXPECT_EQ(numbers.size(), 799u);
}

TEST_F(ParameterLayout, HasSeventyGroupsAndNineteenTopLevelParameters)
{
    // One expected group: its ID, its display name and how many parameters it holds directly.
    struct Expected
    {
        juce::String id, name;
        int size;
    };
    std::vector<Expected> groups;

    // The expected groups, in tree order: 24 band groups, 6 saturation band groups, 4 mod groups,
    // 8 route groups, the full-mix delay group, 24 band delay groups, then tape, double tracker
    // and compressor, which makes 70. Each size matches its suffix table.
    for (int n = 1; n <= 24; ++n)
        groups.push_back({ "band" + juce::String(n), "Band " + juce::String(n), 16 });
    for (int n = 1; n <= 6; ++n)
        groups.push_back({ "satband" + juce::String(n), "Saturation Band " + juce::String(n), 9 });
    for (int n = 1; n <= 4; ++n)
        groups.push_back({ "mod" + juce::String(n), "Mod " + juce::String(n), 10 });
    for (int n = 1; n <= 8; ++n)
        groups.push_back({ "route" + juce::String(n), "Route " + juce::String(n), 3 });
    groups.push_back({ "delay0", "Delay Full Mix", 9 });
    for (int k = 1; k <= 24; ++k)
        groups.push_back({ "delay" + juce::String(k), "Band " + juce::String(k) + " Delay", 9 });
    groups.push_back({ "tape", "Tape", 9 });
    groups.push_back({ "adt", "Double Tracker", 25 });
    groups.push_back({ "comp", "Compressor", 19 });

    // The top level interleaves ungrouped parameters with groups; record it as
    // a sequence of group identifiers and parameter identifiers.
    std::vector<juce::String> topLevel;
    // groupIndex walks the expected groups in order, while flatIndex tracks the host position
    // across groups and loose parameters alike.
    size_t groupIndex = 0;
    int flatIndex = 0;

    // Top-level nodes in tree order. Each node is either a group or a single ungrouped parameter.
    for (const auto* node : host->getParameterTree())
    {
        if (auto* group = node->getGroup())
        {
            topLevel.push_back("group:" + group->getID());
            ASSERT_LT(groupIndex, groups.size());
            const auto& e = groups[groupIndex++];
            EXPECT_EQ(group->getID(), e.id);
            EXPECT_EQ(group->getName(), e.name) << e.id;
            EXPECT_EQ(group->getSeparator(), " ") << e.id;
            // Groups must be flat, because subgroups would hide members from the direct parameter
            // list checked next.
            EXPECT_TRUE(group->getSubgroups(false).isEmpty()) << e.id;

            const auto params = group->getParameters(false);
            ASSERT_EQ(params.size(), e.size) << e.id;

            // Members are the consecutive host positions.
            for (auto* p : params)
                EXPECT_EQ(p->getParameterIndex(), flatIndex++) << e.id;
        }
        else
        {
            // A loose parameter is recorded by the ID at the current host position, which the next
            // line ties to the node's own index.
            topLevel.push_back(host->idAt(flatIndex));
            EXPECT_EQ(node->getParameter()->getParameterIndex(), flatIndex++);
        }
    }

    EXPECT_EQ(groupIndex, groups.size());
    EXPECT_EQ(flatIndex, 799);

    const auto ungrouped = std::count_if(topLevel.begin(), topLevel.end(),
                                         [](const juce::String& s) { return ! s.startsWith("group:"); });
    EXPECT_EQ(ungrouped, 19);
    // The 70 groups plus 19 loose parameters give 89 top-level nodes.
    EXPECT_EQ(topLevel.size(), 89u);

    // Where the ungrouped ones sit among the groups.
    EXPECT_EQ(topLevel[23], "group:band24");
    // The band groups take slots 0 to 23, so the nine saturation globals take 24 to 32 and the
    // first saturation band group comes at 33. Routes end at 50, the two delay globals sit at 51
    // and 52, the delay groups start at 53, the compressor group is at 80, and the eight last
    // globals fill 81 to 88.
    EXPECT_EQ(topLevel[24], "sat_on");
    EXPECT_EQ(topLevel[32], "sat_mix");
    EXPECT_EQ(topLevel[33], "group:satband1");
    EXPECT_EQ(topLevel[50], "group:route8");
    EXPECT_EQ(topLevel[51], "dly_on");
    EXPECT_EQ(topLevel[52], "dly_mix");
    EXPECT_EQ(topLevel[53], "group:delay0");
    EXPECT_EQ(topLevel[80], "group:comp");
    EXPECT_EQ(topLevel[81], "output");
    EXPECT_EQ(topLevel[88], "lp_res");
}

TEST_F(ParameterLayout, GroupMembershipFollowsIdentifierPrefixes)
{
    for (const auto* group : host->getParameterTree().getSubgroups(false))
    {
        // The group ID decides the expected prefix. satband does not start with band, so the
        // checks do not overlap. Tape, adt and comp fall through to the last branch, where the
        // prefix is the group ID plus an underscore.
        const auto gid = group->getID();

        for (auto* p : group->getParameters(false))
        {
            const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*>(p)->paramID;

            if (gid.startsWith("band"))
            {
                const int n = gid.getTrailingIntValue();
                // Band delay IDs also start with bN_, so a band group must not contain any ID with
                // _dl.
                EXPECT_TRUE(id.startsWith("b" + juce::String(n) + "_") && ! id.contains("_dl")) << gid << " " << id;
            }
            else if (gid.startsWith("delay"))
            {
                const int k = gid.getTrailingIntValue();
                // With an empty suffix, delaySlotParamID gives the bare prefix: dlf_ for slot 0
                // and bK_dl for slot K.
                EXPECT_TRUE(id.startsWith(rd::delaySlotParamID(k, ""))) << gid << " " << id;
            }
            else if (gid.startsWith("satband"))
                EXPECT_TRUE(id.startsWith("s" + juce::String(gid.getTrailingIntValue()) + "_")) << gid << " " << id;
            else if (gid.startsWith("mod"))
                EXPECT_TRUE(id.startsWith("m" + juce::String(gid.getTrailingIntValue()) + "_")) << gid << " " << id;
            else if (gid.startsWith("route"))
                EXPECT_TRUE(id.startsWith("r" + juce::String(gid.getTrailingIntValue()) + "_")) << gid << " " << id;
            else
                EXPECT_TRUE(id.startsWith(gid + "_")) << gid << " " << id;
        }
    }
}

TEST_F(ParameterLayout, DisplayNames)
{
    // Spot checks of exact names, including the globals and the adt and comp names that the prefix
    // loop below skips.
    const std::pair<const char*, const char*> cases[] = {
        { "b3_freq", "Band 3 Frequency" },
        { "b1_place", "Band 1 Stereo Placement" },
        { "b24_sc", "Band 24 External Sidechain" },
        { "s2_drive", "Sat 2 Drive" },
        { "m4_input", "Mod 4 Follower Input" },
        { "r8_dst", "Route 8 Target" },
        { "dlf_time", "Delay Full Mix Time" },
        { "b7_dlmix", "Band 7 Delay Echo Level" },
        { "b12_dlpp", "Band 12 Delay Ping-Pong" },
        { "sat_x5", "Crossover 5" },
        { "sat_os", "Oversampling" },
        { "dly_mix", "Delay Master Level" },
        { "tape_wow", "Tape Wow & Flutter" },
        { "adt_rothorn", "ADT Rotary Horn Peak" },
        { "adt_rotall", "ADT Rotary On All" },
        { "comp_on", "Compressor On" },
        { "comp_thresh", "Comp Threshold" },
        { "comp_schpf", "Comp Sidechain High-Pass" },
        { "output", "Output Gain" },
        { "eq_mode", "Processing Mode" },
        { "lp_res", "Linear Phase Resolution" },
    };

    for (const auto& [id, name] : cases)
        EXPECT_EQ(host->param(id).getName(100), juce::String(name)) << id;

    // Every indexed parameter is named after its group (saturation bands use a
    // shorter prefix), so names never collide between bands.
    std::set<juce::String> names;

    for (const auto* group : host->getParameterTree().getSubgroups(false))
    {
        // Band, mod, route and delay members start with their group's name, while saturation bands
        // use the shorter "Sat N " in place of "Saturation Band N ".
        auto prefix = group->getName() + " ";

        if (group->getID().startsWith("satband"))
            prefix = "Sat " + juce::String(group->getID().getTrailingIntValue()) + " ";

        // The adt and comp groups are skipped, since their members use other prefixes, such as
        // "ADT Rotary On All", "Compressor On" and "Comp Threshold".
        const bool fullNames = group->getID() == "adt" || group->getID() == "comp";

        if (fullNames)
            continue;

        for (auto* p : group->getParameters(false))
            EXPECT_TRUE(p->getName(100).startsWith(prefix)) << p->getName(100);
    }

    // Uniqueness is checked across all 799 parameters, loose ones included.
    for (auto* p : host->getParameters())
        names.insert(p->getName(100));

    EXPECT_EQ(names.size(), 799u);
}

namespace
{
// continuousLog rows have a step of 0, and their mapping is also checked against a logarithmic
// formula; stepped rows are checked only against their table values.
enum class Kind
{
    continuousLog,
    stepped
};

// One reference definition: range, interval, skew and default, all in plain units.
struct FloatCase
{
    const char* id;
    Kind kind;
    float min, max, step, skew, defaultValue;
};

// One of each float parameter definition; the other instances of each indexed
// family are checked against these.
const FloatCase floatCases[] = {
    { "b1_freq", Kind::continuousLog, 10, 30000, 0, 1, 1000 },
    { "b1_gain", Kind::stepped, -30, 30, 0.01f, 1, 0 },
    { "b1_q", Kind::continuousLog, 0.025f, 40, 0, 1, 1 },
    { "b1_thresh", Kind::stepped, -60, 0, 0.1f, 1, -24 },
    { "b1_range", Kind::stepped, -30, 30, 0.01f, 1, -6 },
    { "b1_ratio", Kind::stepped, 1, 20, 0.01f, 0.35f, 3 },
    { "b1_attack", Kind::continuousLog, 0.1f, 200, 0, 1, 10 },
    { "b1_release", Kind::continuousLog, 5, 2000, 0, 1, 120 },
    { "sat_x1", Kind::continuousLog, 20, 20000, 0, 1, 120 },
    { "sat_x2", Kind::continuousLog, 20, 20000, 0, 1, 600 },
    { "sat_x3", Kind::continuousLog, 20, 20000, 0, 1, 2500 },
    { "sat_x4", Kind::continuousLog, 20, 20000, 0, 1, 6000 },
    { "sat_x5", Kind::continuousLog, 20, 20000, 0, 1, 12000 },
    { "sat_mix", Kind::stepped, 0, 100, 0.1f, 1, 100 },
    { "s1_drive", Kind::stepped, 0, 36, 0.01f, 1, 6 },
    { "s1_dyn", Kind::stepped, -100, 100, 0.1f, 1, 0 },
    { "s1_tone", Kind::stepped, -100, 100, 0.1f, 1, 0 },
    { "s1_fb", Kind::stepped, 0, 90, 0.1f, 1, 0 },
    { "s1_mix", Kind::stepped, 0, 100, 0.1f, 1, 100 },
    { "s1_level", Kind::stepped, -24, 24, 0.01f, 1, 0 },
    { "m1_rate", Kind::continuousLog, 0.01f, 40, 0, 1, 1 },
    { "m1_phase", Kind::stepped, 0, 360, 1, 1, 0 },
    { "m1_attack", Kind::continuousLog, 0.1f, 500, 0, 1, 10 },
    { "m1_release", Kind::continuousLog, 5, 5000, 0, 1, 150 },
    { "m1_sens", Kind::stepped, -24, 24, 0.1f, 1, 0 },
    { "m1_smooth", Kind::stepped, 0, 100, 0.1f, 1, 0 },
    { "r1_amt", Kind::stepped, -100, 100, 0.1f, 1, 25 },
    { "dly_mix", Kind::stepped, 0, 100, 0.1f, 1, 100 },
    { "dlf_time", Kind::continuousLog, 1, 2500, 0, 1, 250 },
    { "dlf_fb", Kind::stepped, 0, 95, 0.1f, 1, 35 },
    { "dlf_tone", Kind::stepped, -100, 100, 0.1f, 1, -20 },
    { "dlf_spread", Kind::stepped, 0, 100, 0.1f, 1, 0 },
    { "dlf_duck", Kind::stepped, 0, 100, 0.1f, 1, 0 },
    { "dlf_mix", Kind::stepped, 0, 100, 0.1f, 1, 50 },
    { "tape_drive", Kind::stepped, -12, 24, 0.01f, 1, 0 },
    { "tape_bias", Kind::stepped, -100, 100, 0.1f, 1, 0 },
    { "tape_bump", Kind::stepped, 0, 100, 0.1f, 1, 50 },
    { "tape_hf", Kind::stepped, 0, 100, 0.1f, 1, 40 },
    { "tape_wow", Kind::stepped, 0, 100, 0.1f, 1, 15 },
    { "tape_hiss", Kind::stepped, 0, 100, 0.1f, 1, 0 },
    { "tape_mix", Kind::stepped, 0, 100, 0.1f, 1, 100 },
    { "adt_lo", Kind::continuousLog, 20, 20000, 0, 1, 300 },
    { "adt_hi", Kind::continuousLog, 20, 20000, 0, 1, 8000 },
    { "adt_delay", Kind::continuousLog, 0.5f, 60, 0, 1, 18 },
    { "adt_depth", Kind::stepped, 0, 100, 0.1f, 1, 30 },
    { "adt_rate", Kind::continuousLog, 0.05f, 8, 0, 1, 0.6f },
    { "adt_drift", Kind::stepped, 0, 100, 0.1f, 1, 25 },
    { "adt_fb", Kind::stepped, -90, 100, 0.1f, 1, 0 },
    { "adt_spread", Kind::stepped, 0, 100, 0.1f, 1, 60 },
    { "adt_tone", Kind::stepped, -100, 100, 0.1f, 1, -15 },
    { "adt_level", Kind::stepped, -30, 6, 0.01f, 1, -3 },
    { "adt_rotdepth", Kind::stepped, 0, 100, 0.1f, 1, 70 },
    { "adt_rotspeed", Kind::stepped, 25, 400, 1, 0.43067655f, 100 },
    { "adt_rotwobble", Kind::stepped, 0, 100, 0.1f, 1, 25 },
    { "adt_rotdrive", Kind::stepped, 0, 100, 0.1f, 1, 0 },
    { "adt_rothorn", Kind::stepped, 0, 100, 0.1f, 1, 40 },
    { "adt_rotdist", Kind::stepped, 0, 100, 0.1f, 1, 35 },
    { "adt_rotbal", Kind::stepped, -100, 100, 0.1f, 1, 0 },
    { "adt_rotspread", Kind::stepped, 0, 100, 0.1f, 1, 100 },
    { "comp_thresh", Kind::stepped, -60, 0, 0.1f, 1, -18 },
    { "comp_ratio", Kind::stepped, 1, 30, 0.01f, 0.4f, 4 },
    { "comp_knee", Kind::stepped, 0, 24, 0.1f, 1, 6 },
    { "comp_curve", Kind::stepped, -100, 100, 0.1f, 1, 0 },
    { "comp_ethresh", Kind::stepped, -90, -20, 0.1f, 1, -90 },
    { "comp_eratio", Kind::stepped, 1, 8, 0.01f, 0.5f, 1 },
    { "comp_attack", Kind::continuousLog, 0.05f, 300, 0, 1, 10 },
    { "comp_release", Kind::continuousLog, 5, 3000, 0, 1, 150 },
    { "comp_schpf", Kind::continuousLog, 20, 500, 0, 1, 20 },
    { "comp_look", Kind::stepped, 0, 10, 0.01f, 1, 0 },
    { "comp_link", Kind::stepped, 0, 100, 0.1f, 1, 100 },
    { "comp_drive", Kind::stepped, -12, 24, 0.01f, 1, 0 },
    { "comp_makeup", Kind::stepped, -12, 24, 0.01f, 1, 0 },
    { "comp_mix", Kind::stepped, 0, 100, 0.1f, 1, 100 },
    { "output", Kind::stepped, -24, 24, 0.01f, 1, 0 },
    { "gain_scale", Kind::stepped, -200, 200, 1, 1, 100 },
};

// The family a parameter's definition is shared with: "b7_gain" -> "b1_gain",
// "b7_dltime" -> "dlf_time", "s3_mix" -> "s1_mix".
juce::String representativeOf(const juce::String& id)
{
    // rest is the part after the first underscore: "b7_dltime" gives "dltime".
    const auto rest = id.fromFirstOccurrenceOf("_", false, false);

    // Band delay IDs must be caught before the general b prefix below would map "b7_dltime" to
    // "b1_dltime". Here "b7_dltime" maps to "dlf_time".
    if (id.startsWithChar('b') && rest.startsWith("dl"))
        return "dlf_" + rest.substring(2);

    // A prefix letter followed by a digit marks an indexed family: "b10_q" gives "b1_q" and
    // "s3_mix" gives "s1_mix". "sat_x1" starts with s, but its second character is a letter, so it
    // is returned unchanged.
    for (auto prefix : { 'b', 's', 'm', 'r' })
        if (id.startsWithChar(prefix) && id.substring(1, 2).containsOnly("0123456789"))
            return juce::String::charToString(prefix) + "1_" + rest;

    return id;
}
} // namespace

TEST_F(ParameterLayout, FloatRangesStepsSkewsAndDefaults)
{
    for (const auto& c : floatCases)
    {
        SCOPED_TRACE(c.id);
        auto& p = host->as<juce::AudioParameterFloat>(c.id);
        const auto& r = p.getNormalisableRange();

        EXPECT_FLOAT_EQ(r.start, c.min);
        EXPECT_FLOAT_EQ(r.end, c.max);
        EXPECT_FLOAT_EQ(r.interval, c.step);
        EXPECT_FLOAT_EQ(r.skew, c.skew);
        // Every float range here is expected to use the ordinary one-sided skew.
        EXPECT_FALSE(r.symmetricSkew);
        // The default is checked both as the stored normalised default and as the current value,
        // since the shared host still holds its defaults at this point.
        EXPECT_FLOAT_EQ(p.convertFrom0to1(defaultOf(p)), c.defaultValue);
        EXPECT_FLOAT_EQ(p.get(), c.defaultValue);

        // For b1_freq, from 10 to 30000, position 0.5 should give 10 * sqrt(3000), about 547.7.
        // The tolerance scales with max.
        if (c.kind == Kind::continuousLog)
        {
            // value = min * (max / min)^p: check two interior points.
            for (float pos : { 0.25f, 0.5f })
                EXPECT_NEAR(p.convertFrom0to1(pos), c.min * std::pow(c.max / c.min, pos), 1e-4f * c.max) << pos;
        }
    }
}

TEST_F(ParameterLayout, EveryInstanceOfAFamilySharesItsDefinition)
{
    std::map<juce::String, const FloatCase*> byId;

    // Index of the reference rows by ID, for looking up each parameter's family.
    for (const auto& c : floatCases)
        byId[c.id] = &c;

    int floats = 0;

    for (auto* param : host->getParameters())
    {
        auto* p = dynamic_cast<juce::AudioParameterFloat*>(param);

        if (p == nullptr)
            continue;

        ++floats;
        // A float with no reference row stops the whole test through the ASSERT below, since the
        // remaining checks would have nothing to compare against.
        const auto rep = representativeOf(p->paramID);
        const auto it = byId.find(rep);
        ASSERT_NE(it, byId.end()) << p->paramID << " has no reference row (" << rep << ")";

        const auto& r = p->getNormalisableRange();
        EXPECT_FLOAT_EQ(r.start, it->second->min) << p->paramID;
        EXPECT_FLOAT_EQ(r.end, it->second->max) << p->paramID;
        EXPECT_FLOAT_EQ(r.interval, it->second->step) << p->paramID;
        EXPECT_FLOAT_EQ(p->convertFrom0to1(defaultOf(*p)), it->second->defaultValue) << p->paramID;
        // The skew is not compared directly here, so matching the representative's value at 0.5
        // catches a family member with a different skew.
        EXPECT_FLOAT_EQ(p->convertFrom0to1(0.5f), host->as<juce::AudioParameterFloat>(rep).convertFrom0to1(0.5f))
            << p->paramID;

        // Every default lies inside its range.
        EXPECT_GE(p->get(), r.start) << p->paramID;
        EXPECT_LE(p->get(), r.end) << p->paramID;
    }

    // Floats per section: 8 in each band, 6 saturation globals, 6 in each saturation band, 6 in
    // each mod source, one per route, dly_mix, 6 in each of the 25 delay slots, 7 tape, 18 adt, 14
    // comp and 2 globals, for 458 in all.
    EXPECT_EQ(floats, 24 * 8 + 6 + 6 * 6 + 4 * 6 + 8 + 1 + 25 * 6 + 7 + 18 + 14 + 2);
}

TEST_F(ParameterLayout, NormalisedPositionsOfDefaultsAndMidpoints)
{
    // Expected normalised positions. b1_freq at 1000 sits at log(100) / log(3000), about 0.5752. A
    // q of 1 is the geometric middle of 0.025 and 40, so it maps to 0.5. For adt_rotspeed, (100 -
    // 25) / (400 - 25) = 0.2 raised to the listed skew gives 0.5.
    const std::tuple<const char*, float, float> positions[] = {
        { "b1_freq", 1000.0f, 0.5752f },  { "b5_q", 1.0f, 0.5f },       { "adt_rotspeed", 100.0f, 0.5f },
        { "b1_ratio", 3.0f, 0.4550f },    { "comp_ratio", 4.0f, 0.4041f }, { "sat_x1", 120.0f, 0.2594f },
    };

    for (const auto& [id, value, position] : positions)
        EXPECT_NEAR(host->param(id).convertTo0to1(value), position, 1e-3f) << id;

    // Plain values at position 0.5, each being start + span * 0.5^(1 / skew). For comp_eratio that
    // is 1 + 7 * 0.25 = 2.75, and for b1_ratio it is 1 + 19 * 0.5^(1 / 0.35), about 3.622.
    const std::tuple<const char*, float, float> midpoints[] = {
        { "b1_freq", 547.72f, 0.05f },
        { "b1_ratio", 3.622f, 0.01f },
        { "comp_ratio", 6.127f, 0.01f },
        { "comp_eratio", 2.75f, 0.001f },
    };

    for (const auto& [id, value, tolerance] : midpoints)
        EXPECT_NEAR(host->param(id).convertFrom0to1(0.5f), value, tolerance) << id;
}

TEST_F(ParameterLayout, SwitchDefaults)
{
    // The only switches expected to default to on; every other bool must default to off.
    const std::set<juce::String> onByDefault { "s1_on", "s2_on", "s3_on", "s4_on",      "s5_on",
                                               "s6_on", "dly_on", "adt_rotall", "analyzer" };
    int switches = 0;

    for (auto* param : host->getParameters())
        if (auto* p = dynamic_cast<juce::AudioParameterBool*>(param))
        {
            ++switches;
            EXPECT_EQ(p->get(), onByDefault.count(p->paramID) == 1) << p->paramID;
            // A bool's normalised default is above 0.5 exactly when it defaults to on.
            EXPECT_EQ(defaultOf(*p) > 0.5f, onByDefault.count(p->paramID) == 1) << p->paramID;
        }

    // Bools per section: 5 in each band, sat_on, 2 in each saturation band, dly_on, 2 in each
    // delay slot, tape_on, 7 adt, 2 comp and 2 globals, for 196 in all.
    EXPECT_EQ(switches, 24 * 5 + 1 + 6 * 2 + 1 + 25 * 2 + 1 + 7 + 2 + 2);
}

TEST_F(ParameterLayout, ChoiceItemsAndDefaults)
{
    // Route targets are expected to list the modulation target names in their table order.
    juce::StringArray targets;

    for (const auto& t : rd::modulationTargets())
        targets.add(t.name);

    // The solo choice is Off followed by the band numbers 1 to 24.
    juce::StringArray solo { "Off" };

    for (int n = 1; n <= 24; ++n)
        solo.add(juce::String(n));

    // Each row holds a representative ID, its items and its default index. dlf_sync defaults to
    // index 9, which the b24_dlsync check at the end expects to read "1/4".
    const std::tuple<const char*, juce::StringArray, int> cases[] = {
        { "b1_shape", rd::shapeNames, 0 },
        { "b1_slope", rd::slopeNames, 1 },
        { "b1_place", rd::placementNames, 0 },
        { "sat_bands", { "1", "2", "3", "4", "5", "6" }, 0 },
        { "sat_os", rd::oversamplingNames, 1 },
        { "s1_style", rd::saturationStyles, 0 },
        { "m1_type", rd::modTypeNames, 0 },
        { "m1_shape", rd::lfoShapeNames, 0 },
        { "m1_sync", rd::syncNames, 0 },
        { "m1_input", rd::followerInputNames, 0 },
        { "r1_src", { "Off", "Mod 1", "Mod 2", "Mod 3", "Mod 4" }, 0 },
        { "r1_dst", targets, 0 },
        { "dlf_sync", rd::delaySyncNames, 9 },
        { "tape_speed", rd::tapeSpeedNames, 1 },
        { "comp_ashape", rd::compShapeNames, 0 },
        { "comp_rshape", rd::compShapeNames, 0 },
        { "comp_mode", rd::compDetectorNames, 0 },
        { "solo_band", solo, 0 },
        { "character", { "Clean", "Subtle", "Warm" }, 0 },
        { "eq_mode", rd::eqModeNames, 0 },
        { "lp_res", rd::linearPhaseResolutionNames, 1 },
    };

    // Index of the rows by ID, so that representativeOf can find each family's row.
    std::map<juce::String, const std::tuple<const char*, juce::StringArray, int>*> byId;

    for (const auto& c : cases)
        byId[std::get<0>(c)] = &c;

    int choices = 0;

    for (auto* param : host->getParameters())
        if (auto* p = dynamic_cast<juce::AudioParameterChoice*>(param))
        {
            ++choices;
            const auto it = byId.find(representativeOf(p->paramID));
            ASSERT_NE(it, byId.end()) << p->paramID;
            const auto& [id, items, defaultIndex] = *it->second;
            EXPECT_EQ(p->choices, items) << p->paramID;
            // Called through the AudioProcessorParameter interface a host uses; the step count
            // must equal the number of items.
            EXPECT_EQ(static_cast<juce::AudioProcessorParameter*>(p)->getNumSteps(), items.size()) << p->paramID;
            EXPECT_EQ(p->getIndex(), defaultIndex) << p->paramID;
            // Checks that the shown text for the default is the item at the default index, not
            // just that the index is right.
            EXPECT_EQ(p->getCurrentValueAsText(), items[defaultIndex]) << p->paramID;
        }

    // Choices per section: 3 in each band, 2 saturation globals, one per saturation band, 4 per
    // mod source, 2 per route, one sync per delay slot, tape_speed, 3 comp and 4 globals, for 145;
    // with 458 floats and 196 bools that makes 799.
    EXPECT_EQ(choices, 24 * 3 + 2 + 6 + 4 * 4 + 8 * 2 + 25 + 1 + 3 + 4);
    EXPECT_EQ(host->as<juce::AudioParameterChoice>("r8_dst").choices.size(), 200);
    EXPECT_EQ(host->as<juce::AudioParameterChoice>("r8_dst").choices[0], "EQ 1 Frequency");
    EXPECT_EQ(host->as<juce::AudioParameterChoice>("b24_dlsync").getCurrentValueAsText(), "1/4");
}

// Text shown for a value and the value read back from typed text, through the
// parameter objects as a host or a slider attachment uses them.
TEST_F(ParameterLayout, TextConversionsBothWays)
{
    // Expected text for plain values: frequencies switch from Hz to kHz with three significant
    // digits, and gains carry a plus sign above zero but no sign at zero.
    const std::tuple<const char*, float, const char*> toText[] = {
        { "b1_freq", 1000.0f, "1.00 kHz" },  { "b1_freq", 440.0f, "440 Hz" },    { "b2_freq", 10.0f, "10.0 Hz" },
        { "b1_gain", 3.0f, "+3.0 dB" },      { "b1_gain", -24.0f, "-24.0 dB" },  { "b1_gain", 0.0f, "0.0 dB" },
        { "b1_q", 1.0f, "1.00" },            { "b1_ratio", 3.0f, "3.0:1" },      { "b1_attack", 0.1f, "0.1 ms" },
        { "b1_release", 120.0f, "120 ms" },  { "s1_dyn", -20.0f, "-20%" },       { "m1_rate", 1.0f, "1.0 Hz" },
        { "m1_phase", 90.0f, "90 deg" },     { "m1_phase", 360.0f, "360 deg" },  { "r1_amt", 25.0f, "25%" },
        { "dlf_time", 250.0f, "250 ms" },    { "tape_bias", -100.0f, "-100%" },  { "adt_rate", 0.6f, "0.60 Hz" },
        { "adt_rotspeed", 100.0f, "100%" },  { "comp_ratio", 4.0f, "4.0:1" },    { "comp_eratio", 1.0f, "1.0:1" },
        { "comp_schpf", 20.0f, "20.0 Hz" },  { "comp_look", 0.0f, "0.0 ms" },    { "output", 24.0f, "+24.0 dB" },
        { "gain_scale", -200.0f, "-200%" },  { "sat_x5", 12000.0f, "12.0 kHz" },
    };

    for (const auto& [id, value, text] : toText)
    {
        auto& p = host->param(id);
        // getText takes a normalised value, so the plain value is converted first.
        EXPECT_EQ(p.getText(p.convertTo0to1(value), 0), juce::String(text)) << id << " " << value;
    }

    // Typed text and the plain value it should give. Note names and k suffixes are read, and a
    // factor or percentage on a gain becomes dB. Out-of-range entries clamp, for example -95 on
    // adt_fb gives -90. A value with a step of 1 snaps, so 150.4 gives 150, and unreadable text
    // lands at a range end.
    const std::tuple<const char*, const char*, float, float> fromText[] = {
        { "b1_freq", "a4", 440.0f, 0.05f },     { "b1_freq", "2k", 2000.0f, 0.2f },
        { "b1_freq", "DB4", 10.0f, 1e-3f },     { "b1_freq", "-50", 10.0f, 1e-3f },
        { "b1_freq", "99999", 30000.0f, 0.5f }, { "b1_gain", "2x", 6.02f, 0.006f },
        { "b1_gain", "-100%", -30.0f, 0.0f },   { "b1_gain", "+3 dB", 3.0f, 0.0f },
        { "b1_q", "0.71", 0.71f, 1e-4f },       { "b1_ratio", "4:1", 4.0f, 1e-4f },
        { "s1_mix", "75%", 75.0f, 1e-4f },      { "m1_phase", "abc", 0.0f, 0.0f },
        { "adt_fb", "-95", -90.0f, 0.0f },      { "comp_ethresh", "abc", -20.0f, 0.0f },
        { "dlf_time", "1 ms", 1.0f, 1e-4f },    { "gain_scale", "150.4", 150.0f, 0.0f },
    };

    for (const auto& [id, text, value, tolerance] : fromText)
    {
        auto& p = host->param(id);
        // getValueForText returns a normalised value, so it is mapped back to plain units before
        // comparing.
        const auto plain = p.convertFrom0to1(p.getValueForText(text));
        EXPECT_NEAR(plain, value, tolerance) << id << " \"" << text << '"';
    }
}

// Typed "nan" or "inf" would otherwise travel through the range unchanged and
// reach the audio path as the parameter's value.
TEST_F(ParameterLayout, NonFiniteTextNeverReachesAParameter)
{
    // Every float parameter is tried with these inputs. "-5" and "1e999" are included alongside
    // the nan and inf forms.
    const char* texts[] = { "nan", "-nan", "inf", "-inf", "nan dB", "infx", "inf%", "-inf ms", "1e999", "-5" };

    for (auto* param : host->getParameters())
    {
        auto* p = dynamic_cast<juce::AudioParameterFloat*>(param);

        if (p == nullptr)
            continue;

        for (const auto* text : texts)
        {
            const auto normalised = static_cast<juce::AudioProcessorParameter*>(p)->getValueForText(text);
            // ASSERT stops the test at the first out-of-range result, since the finite check after
            // it would then mean nothing.
            ASSERT_TRUE(normalised >= 0.0f && normalised <= 1.0f) << p->paramID << " \"" << text << '"';
            EXPECT_TRUE(std::isfinite(p->convertFrom0to1(normalised))) << p->paramID << " \"" << text << '"';
        }
    }

    // Through the tree, as a typed value arrives on the audio path.
    auto& freq = host->param("b1_freq");
    // The atomic the audio path reads, so the check below sees what processing would receive.
    const auto* raw = host->apvts.getRawParameterValue("b1_freq");

    for (const auto* text : { "nan", "-inf", "-5" })
    {
        freq.setValueNotifyingHost(freq.getValueForText(text));
        // Each of these inputs must leave b1_freq at its 10 Hz minimum.
        EXPECT_FLOAT_EQ(raw->load(), 10.0f) << text;
    }

    // Restores the default because the host is shared with the other tests in the suite.
    freq.setValueNotifyingHost(freq.getDefaultValue());
}

TEST(ParameterLayoutInstances, TwoLayoutsShareNoParameterObjects)
{
    // Two separate hosts. Setting a normalised 1.0 on a's b1_gain must give a its maximum of 30
    // while b keeps the default of 0.
    rdtest::LayoutHost a, b;
    a.param("b1_gain").setValueNotifyingHost(1.0f);

    EXPECT_NE(&a.param("b1_gain"), &b.param("b1_gain"));
    EXPECT_FLOAT_EQ(b.as<juce::AudioParameterFloat>("b1_gain").get(), 0.0f);
    EXPECT_FLOAT_EQ(a.as<juce::AudioParameterFloat>("b1_gain").get(), 30.0f);
}

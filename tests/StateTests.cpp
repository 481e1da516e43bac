/*
 * Exercises how the processor saves and restores its state as a binary chunk: four magic bytes, a
 * little-endian length, the XML text and a terminating zero. Helpers build chunks by hand, so
 * tests can feed lengths, terminators and markup the writer never produces. Snapshot records the
 * current program, the state tree as XML and every ranged parameter's normalised value, so a
 * rejected restore can be shown to leave all three unchanged. HostRecorder records the
 * notifications a restore sends to the host. The final test calls rd::isPlainStateXml directly to
 * pin down which XML forms the reader accepts.
 */
#include "HostRecorder.h"

#include "processor/ResonidaProcessor.h"
#include "processor/StateChunk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <random>

namespace
{
// The number of PARAM children expected in a saved chunk; a kept child with an unknown id adds
// one.
constexpr int numParameters = 799;
// The writer puts this declaration, trailing space included, directly before the root, and several
// tests match it as a prefix.
const char* const declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

juce::MemoryBlock save(ResonidaProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation(chunk);
    return chunk;
}

void restore(ResonidaProcessor& processor, const juce::MemoryBlock& chunk)
{
    // The size is narrowed to int because setStateInformation takes an int byte count.
    processor.setStateInformation(chunk.getData(), (int) chunk.getSize());
}

// A chunk around the given text: magic, length field (the text's size unless
// given), text, and the terminating zero unless left out.
juce::MemoryBlock makeChunk(const std::string& text, std::optional<juce::int32> lengthField = {},
                            bool terminator = true, const char* magic = "VC2!")
{
    juce::MemoryBlock chunk;
    chunk.append(magic, 4);
    // The length is reinterpreted as unsigned and stored little-endian, so a negative field such
    // as -5 or the int32 minimum lands as a large unsigned value.
    const auto length = juce::ByteOrder::swapIfBigEndian((juce::uint32) lengthField.value_or((juce::int32) text.size()));
    chunk.append(&length, 4);
    chunk.append(text.data(), text.size());
    // Appending the empty string with a size of 1 writes its terminating zero byte.
    if (terminator)
        chunk.append("", 1);
    return chunk;
}

std::string chunkText(const juce::MemoryBlock& chunk)
{
    // Expects a chunk of at least nine bytes: it skips the eight header bytes and drops the final
    // byte, which is the terminator.
    return std::string(static_cast<const char*>(chunk.getData()) + 8, chunk.getSize() - 9);
}

// Texts are built from bytes so that a test can hold broken UTF-8.
std::string param(const char* id, const char* value)
{
    return std::string("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
}

std::string rootWith(const std::string& attributes, const std::string& children, const char* tag = "Resonida")
{
    return std::string(declaration) + "<" + tag + attributes + ">" + children + "</" + tag + ">";
}

std::string repeated(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// Reads the plain value held by the tree, not the normalised 0..1 value.
float plain(ResonidaProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue(id)->load();
}

void setPlain(ResonidaProcessor& processor, const char* id, float value)
{
    // On failure, ASSERT_NE in a void helper returns only from this helper, so the calling test
    // carries on.
    auto* p = processor.apvts.getParameter(id);
    ASSERT_NE(p, nullptr) << id;
    // Uses the host-notifying setter so the edit behaves like one made from a control.
    p->setValueNotifyingHost(p->convertTo0to1(value));
}

std::vector<juce::RangedAudioParameter*> rangedParameters(juce::AudioProcessor& processor)
{
    std::vector<juce::RangedAudioParameter*> result;
    // Keeps the processor's parameter order; the round-trip test relies on this to pair source and
    // target parameters by index.
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            result.push_back(ranged);
    return result;
}

// Everything a restore could disturb.
struct Snapshot
{
    explicit Snapshot(ResonidaProcessor& processor)
        : program(processor.getCurrentProgram()), tree(processor.apvts.state.toXmlString())
    {
        for (auto* p : rangedParameters(processor))
            values.push_back(p->getValue());
    }

    bool operator==(const Snapshot& other) const
    {
        return program == other.program && tree == other.tree && values == other.values;
    }

    int program;
    juce::String tree;
    std::vector<float> values;
};

// A processor with a preset loaded and a few more edits, so that a restore
// has something to change.
void makeNonDefault(ResonidaProcessor& processor)
{
    // Preset 13 plus three edits moves output, b9_used and b9_freq away from their defaults, so a
    // restore that touched them would change the snapshot.
    processor.loadPreset(13);
    setPlain(processor, "output", 4.5f);
    setPlain(processor, "b9_used", 1.0f);
    setPlain(processor, "b9_freq", 3333.0f);
}
} // namespace

//==============================================================================
TEST(StateChunk, FreshStateIsTheDocumentedBinaryLayout)
{
    ResonidaProcessor processor;
    const auto chunk = save(processor);
    const auto* bytes = static_cast<const unsigned char*>(chunk.getData());
    // Nine bytes is the header plus the terminator, so more than that means the text is not empty.
    ASSERT_GT(chunk.getSize(), 9u);

    EXPECT_EQ(std::memcmp(bytes, "VC2!", 4), 0);
    // The length field counts the text alone, excluding the magic, the field itself and the
    // terminating zero.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), (juce::uint32) chunk.getSize() - 9);
    EXPECT_EQ(bytes[chunk.getSize() - 1], 0);
    EXPECT_EQ(bytes[chunk.getSize() - 2], '>');

    const auto text = chunkText(chunk);
    // The writer emits the whole document on one line, with no newline or carriage return.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find("\r"), std::string::npos);
    // rfind from position 0 works as a starts-with check: the root carries only the preset
    // attribute, and the first child follows with no whitespace.
    EXPECT_EQ(text.rfind(std::string(declaration) + "<Resonida preset=\"0\"><PARAM id=\"", 0), 0u);

    auto xml = juce::parseXML(juce::String::fromUTF8(text.data(), (int) text.size()));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "Resonida");
    ASSERT_EQ(xml->getNumAttributes(), 1);
    EXPECT_EQ(xml->getAttributeName(0), "preset");
    EXPECT_EQ(xml->getAttributeValue(0), "0");
    ASSERT_EQ(xml->getNumChildElements(), numParameters);

    juce::String previous;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ(child->getTagName(), "PARAM");
        ASSERT_EQ(child->getNumAttributes(), 2);
        EXPECT_EQ(child->getAttributeName(0), "id");
        EXPECT_EQ(child->getAttributeName(1), "value");

        const auto id = child->getAttributeValue(0);
        // strcmp on the raw UTF-8 demands strictly rising byte order, so duplicate ids also fail;
        // the first id is compared against the empty string.
        EXPECT_LT(std::strcmp(previous.toRawUTF8(), id.toRawUTF8()), 0) << "ids in byte order: " << id;
        previous = id;

        auto* parameter = processor.apvts.getParameter(id);
        ASSERT_NE(parameter, nullptr) << id;
        // A fresh processor saves every parameter at its default, written as a plain value rather
        // than a normalised one.
        EXPECT_FLOAT_EQ(child->getAttributeValue(1).getFloatValue(),
                        parameter->convertFrom0to1(parameter->getDefaultValue()))
            << id;
    }
}

TEST(StateChunk, RootCarriesDisplayRangeBeforePreset)
{
    ResonidaProcessor processor;
    processor.loadPreset(7);
    // displayRange lives on the live state tree, while preset is added only to the saved root.
    processor.apvts.state.setProperty("displayRange", 6, nullptr);

    const auto text = chunkText(save(processor));
    // Attributes are written in alphabetical order, so displayRange comes before preset.
    EXPECT_EQ(text.rfind(std::string(declaration) + "<Resonida displayRange=\"6\" preset=\"7\"><PARAM ", 0), 0u);
    EXPECT_FALSE(processor.apvts.state.hasProperty("preset")) << "the live tree is not changed";
}

TEST(StateChunk, WritingReplacesTheDestination)
{
    ResonidaProcessor processor;
    // The destination starts as 200000 zero bytes. If the writer appended instead of replacing,
    // the length field read at offset 4 would be zero and would not match the size.
    juce::MemoryBlock chunk(200000, true);
    processor.getStateInformation(chunk);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(static_cast<const char*>(chunk.getData()) + 4),
              (juce::uint32) chunk.getSize() - 9);
}

//==============================================================================
TEST(StateRestore, RoundTripReproducesEveryParameterAndTheProgram)
{
    ResonidaProcessor source;
    source.loadPreset(23);
    std::mt19937 random(1234);
    auto parameters = rangedParameters(source);
    // Makes two hundred random edits on top of preset 23; each value is passed through
    // convertFrom0to1 and back, so it is one the parameter can hold.
    for (int edit = 0; edit < 200; ++edit)
    {
        // Values a control could produce: legal for the parameter.
        auto* p = parameters[random() % parameters.size()];
        const float u = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
        p->setValueNotifyingHost(p->convertTo0to1(p->convertFrom0to1(u)));
    }
    const auto chunk = save(source);

    ResonidaProcessor target;
    // The recorder is attached before the restore so it sees any gesture the restore might send.
    rdtest::HostRecorder host(target);
    restore(target, chunk);
    EXPECT_EQ(target.getCurrentProgram(), 23);
    EXPECT_EQ(host.count(rdtest::HostRecorder::Kind::begin), 0) << "a restore sends no gestures";

    auto restored = rangedParameters(target);
    // Both processors list their parameters in the same order, so index i names the same parameter
    // on each side, as the paramID check confirms.
    ASSERT_EQ(restored.size(), parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        ASSERT_EQ(restored[i]->paramID, parameters[i]->paramID);
        // Exact but for the float rounding of a skewed range's conversions.
        const float expected = source.apvts.getRawParameterValue(parameters[i]->paramID)->load();
        // The tolerance is 1e-5 absolute for values up to 1 and 1e-5 relative above that.
        EXPECT_NEAR(target.apvts.getRawParameterValue(restored[i]->paramID)->load(), expected,
                    1.0e-5f * std::max(1.0f, std::abs(expected)))
            << parameters[i]->paramID;
        EXPECT_NEAR(restored[i]->getValue(), parameters[i]->getValue(), 1.0e-6f) << parameters[i]->paramID;
    }
}

TEST(StateRestore, NotifiesTheHostOfChangedParametersOnly)
{
    ResonidaProcessor processor;
    makeNonDefault(processor);
    const auto chunk = save(processor);

    {
        // This recorder's scope ends before the edits below, so the second recorder sees only the
        // second restore.
        rdtest::HostRecorder host(processor);
        restore(processor, chunk);
        EXPECT_TRUE(host.events.empty()) << "nothing changed";
    }

    // Moves four parameters away from the saved state; the restore must notify the host once for
    // each of them and for no other parameter.
    setPlain(processor, "output", -7.0f);
    setPlain(processor, "b2_q", 5.0f);
    setPlain(processor, "comp_on", 0.0f);
    setPlain(processor, "b9_used", 0.0f);

    rdtest::HostRecorder host(processor);
    restore(processor, chunk);
    EXPECT_EQ(host.changedIds(), std::set<juce::String>({ "output", "b2_q", "comp_on", "b9_used" }));
    EXPECT_EQ(host.count(rdtest::HostRecorder::Kind::change), 4) << "one notification each";
    EXPECT_FLOAT_EQ(plain(processor, "output"), 4.5f);
}

TEST(StateRestore, AcceptsTheRootNameInAnyCaseAndIgnoresOtherRoots)
{
    ResonidaProcessor processor;
    // The root tag matches in any letter case, and the next save writes it back as Resonida.
    restore(processor, makeChunk(rootWith(" preset=\"4\"", param("output", "3"), "RESONIDA")));
    EXPECT_EQ(processor.getCurrentProgram(), 4);
    EXPECT_FLOAT_EQ(plain(processor, "output"), 3.0f);
    EXPECT_EQ(chunkText(save(processor)).rfind(std::string(declaration) + "<Resonida preset=\"4\">", 0), 0u);

    const Snapshot before(processor);
    // A root with another name is ignored entirely: neither the program nor output changes.
    restore(processor, makeChunk(rootWith(" preset=\"9\"", param("output", "-3"), "Other")));
    EXPECT_TRUE(Snapshot(processor) == before);
}

TEST(StateRestore, ReadsTheProgramNumberAsText)
{
    // The number is read by leading-integer rules: a missing attribute or no digits gives 0, a
    // leading space is skipped, text after the digits is dropped, and values beyond the int range
    // clamp to its limits.
    const std::pair<const char*, int> cases[] = {
        { "", 0 },   { " preset=\"5\"", 5 },      { " preset=\"abc\"", 0 },  { " preset=\"99\"", 99 },
        { " preset=\"-1\"", -1 }, { " preset=\" 12x\"", 12 }, { " preset=\"99999999999\"", std::numeric_limits<int>::max() },
        { " preset=\"-99999999999\"", std::numeric_limits<int>::min() },
    };
    for (const auto& [attribute, program] : cases)
    {
        ResonidaProcessor processor;
        // Preset 3 is loaded first, so an expected 0 shows that the restore set the program rather
        // than leaving it.
        processor.loadPreset(3);
        restore(processor, makeChunk(rootWith(attribute, param("output", "1"))));
        EXPECT_EQ(processor.getCurrentProgram(), program) << attribute;
        EXPECT_FLOAT_EQ(plain(processor, "output"), 1.0f) << attribute;
    }

    ResonidaProcessor processor;
    // A program number beyond the presets is kept as is; its name reads empty, and a later
    // setCurrentProgram still works.
    restore(processor, makeChunk(rootWith(" preset=\"99\"", "")));
    EXPECT_EQ(processor.getProgramName(processor.getCurrentProgram()), "");
    processor.setCurrentProgram(2);
    EXPECT_EQ(processor.getCurrentProgram(), 2);
}

TEST(StateRestore, KeepsParametersTheChunkDoesNotMentionAndChildrenNamingNoParameter)
{
    ResonidaProcessor processor;
    setPlain(processor, "output", 2.0f);
    setPlain(processor, "b1_freq", 500.0f);
    // The chunk names b1_freq, an id no parameter has, and b2_freq with no value attribute; output
    // is not mentioned at all.
    restore(processor, makeChunk(rootWith(" preset=\"1\"", param("b1_freq", "250") + param("zz_unknown", "7")
                                                                 + "<PARAM id=\"b2_freq\"/>")));

    EXPECT_FLOAT_EQ(plain(processor, "output"), 2.0f);
    EXPECT_NEAR(plain(processor, "b1_freq"), 250.0f, 1.0e-3f);
    auto* b2 = processor.apvts.getParameter("b2_freq");
    EXPECT_EQ(b2->getValue(), b2->getDefaultValue()) << "a child without a value means the default";

    const auto text = chunkText(save(processor));
    // The unknown child is carried into the next save unchanged, giving one child more than the
    // parameter count.
    EXPECT_NE(text.find("<PARAM id=\"zz_unknown\" value=\"7\"/>"), std::string::npos);
    auto xml = juce::parseXML(juce::String(text));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getNumChildElements(), numParameters + 1);
}

TEST(StateRestore, MendsValuesTheParametersCannotHold)
{
    struct Case
    {
        const char* id;
        const char* text;
        std::optional<float> expected; // empty: the parameter's default
    };
    // Non-finite texts fall back to the default. Finite values outside the range clamp: 1e30 gives
    // 24, -1000 gives -24, and 5e00000000001, which is 50, gives 24. For b1_gain, abc gives 0.
    // Choice values drop their fraction (3.4 gives 3) and clamp at 0, a switch reads 0.7 as on,
    // and leading spaces are skipped.
    const Case cases[] = {
        { "output", "nan", {} },          { "output", "-nan", {} },         { "output", "inf", {} },
        { "output", "-inf", {} },         { "output", "1e999", {} },        { "output", "NaN", {} },
        { "output", "1e30", 24.0f },      { "output", "-1000", -24.0f },    { "b1_gain", "abc", 0.0f },
        { "s1_style", "3.4", 3.0f },      { "s1_style", "-5", 0.0f },       { "comp_on", "0.7", 1.0f },
        { "b1_used", "  1", 1.0f },
        // Exponents too long for the framework's int accumulator.
        { "output", "1e99999999999", {} }, { "output", "-3e-99999999999", 0.0f }, { "output", "5e00000000001", 24.0f },
    };

    for (const auto& c : cases)
    {
        ResonidaProcessor processor;
        auto* p = processor.apvts.getParameter(c.id);
        ASSERT_NE(p, nullptr) << c.id;
        // A normalised value of 0.83 first moves each parameter off its default, so a fallback to
        // the default is visible.
        p->setValueNotifyingHost(0.83f);

        restore(processor, makeChunk(rootWith(" preset=\"0\"", param(c.id, c.text))));
        const float expected = c.expected ? *c.expected : p->convertFrom0to1(p->getDefaultValue());
        EXPECT_FLOAT_EQ(plain(processor, c.id), expected) << c.id << " = " << c.text;
        EXPECT_TRUE(std::isfinite(p->getValue()));

        // The next save must carry the mended value, not the text that was read.
        const auto xml = juce::parseXML(juce::String(chunkText(save(processor))));
        ASSERT_NE(xml, nullptr);
        for (auto* child : xml->getChildIterator())
        {
            if (child->getStringAttribute("id") == c.id)
            {
                EXPECT_FLOAT_EQ(child->getStringAttribute("value").getFloatValue(), expected) << c.text;
            }
        }
    }
}

TEST(StateRestore, ADuplicatedParameterTakesTheLastValueOnce)
{
    ResonidaProcessor processor;
    rdtest::HostRecorder host(processor);
    // output appears twice and the last value, -5, wins; the host hears one change for output and
    // one for b1_q, two in all.
    restore(processor, makeChunk(rootWith("", param("output", "5") + param("output", "-5") + param("b1_q", "2"))));
    EXPECT_FLOAT_EQ(plain(processor, "output"), -5.0f);
    EXPECT_EQ(host.count(rdtest::HostRecorder::Kind::change), 2);

    auto xml = juce::parseXML(juce::String(chunkText(save(processor))));
    ASSERT_NE(xml, nullptr);
    // The duplicate does not survive as an extra child in the next save.
    EXPECT_EQ(xml->getNumChildElements(), numParameters);
}

TEST(StateRestore, KeepsOnlyTheDisplayRangesTheGraphOffers)
{
    // Only 3, 6, 12 and 30 are kept. Any other text removes the property rather than leaving the
    // earlier 12, including 4, 6.5, 1e1 and an empty value, while the preset is still read.
    const std::pair<const char*, std::optional<int>> cases[] = {
        { "3", 3 },    { "6", 6 },          { "12", 12 },   { "30", 30 },   { "4", {} },   { "0", {} },
        { "-6", {} },  { "6.5", {} },       { "abc", {} },  { "", {} },     { "300", {} }, { "1e1", {} },
    };
    for (const auto& [text, kept] : cases)
    {
        ResonidaProcessor processor;
        processor.apvts.state.setProperty("displayRange", 12, nullptr);
        restore(processor, makeChunk(rootWith(std::string(" displayRange=\"") + text + "\" preset=\"2\"", "")));
        EXPECT_EQ(processor.getCurrentProgram(), 2) << text;

        const auto& state = processor.apvts.state;
        EXPECT_EQ(state.hasProperty("displayRange"), kept.has_value()) << text;
        if (kept)
        {
            EXPECT_EQ((int) state.getProperty("displayRange"), *kept);
        }
    }
}

TEST(StateRestore, ReadsUpToTheEndOfTheDataOrTheFirstZero)
{
    const auto text = rootWith(" preset=\"6\"", param("output", "2"));
    // A length field that reaches or passes the end of the text is accepted. Reading stops at the
    // end of the data or at the first zero byte, and nothing after the root's closing tag is read.
    const juce::MemoryBlock accepted[] = {
        makeChunk(text, (juce::int32) text.size() + 1000),         // length beyond the data
        makeChunk(text, (juce::int32) text.size(), false),         // no terminating zero
        makeChunk(text, std::numeric_limits<juce::int32>::max()),  // largest positive length
        makeChunk(text + std::string(1, '\0') + "garbage<<<", {}), // text ends at the zero
        makeChunk(text + "  <trailing/>"),                         // after the root: not read
    };
    for (size_t i = 0; i < std::size(accepted); ++i)
    {
        ResonidaProcessor processor;
        restore(processor, accepted[i]);
        EXPECT_EQ(processor.getCurrentProgram(), 6) << i;
        EXPECT_FLOAT_EQ(plain(processor, "output"), 2.0f) << i;
    }
}

TEST(StateRestore, IgnoresChunksItCannotUse)
{
    const auto good = rootWith(" preset=\"9\"", param("output", "-9"));
    // These three large inputs feed the deep nesting, too many elements and too large cases below.
    const auto deep = repeated("<a>", 5000);
    const auto wide = repeated("<PARAM id=\"x\" value=\"0\"/>", 20000);
    const auto huge = rootWith("", repeated(param("output", "1"), 120000));

    // Every case must leave the snapshot unchanged and send the host nothing. The cases cover
    // short headers, bad magic, bad length fields, malformed XML, CDATA, DOCTYPE, bad or unknown
    // entities, repeated or binary attributes, invalid UTF-8 and size limits.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", {} },
        { "header only", makeChunk("", 0, false) },
        { "eight bytes", makeChunk("", 5, false) },
        { "nine bytes", makeChunk("<", 1, false) },
        { "wrong magic", makeChunk(good, {}, true, "VC2?") },
        { "zero length", makeChunk(good, 0) },
        { "negative length", makeChunk(good, -5) },
        { "top bit length", makeChunk(good, std::numeric_limits<juce::int32>::min()) },
        { "length cuts the text", makeChunk(good, (juce::int32) good.size() - 20) },
        { "zero first", makeChunk(std::string(1, '\0') + good) },
        { "truncated text", makeChunk(good.substr(0, good.size() / 2), (juce::int32) good.size(), false) },
        { "not xml", makeChunk("just some words") },
        { "unclosed root", makeChunk(std::string(declaration) + "<Resonida preset=\"9\">" + param("output", "-9")) },
        { "mismatched tags", makeChunk(std::string(declaration) + "<Resonida><PARAM id=\"output\" value=\"-9\"></b></Resonida>") },
        { "unquoted attribute", makeChunk(std::string(declaration) + "<Resonida preset=9></Resonida>") },
        { "text content", makeChunk(rootWith(" preset=\"9\"", "hello")) },
        { "cdata", makeChunk(rootWith(" preset=\"9\"", "<![CDATA[x]]>")) },
        { "doctype", makeChunk("<!DOCTYPE r [<!ENTITY a \"&b;&b;\"><!ENTITY b \"x\">]>" + good) },
        { "unknown entity", makeChunk(rootWith(" preset=\"9&a;\"", "")) },
        { "unterminated numeric entity", makeChunk(std::string(declaration) + "<Resonida preset=\"&#x") },
        { "entity of zero", makeChunk(rootWith(" preset=\"&#0;\"", "")) },
        { "surrogate entity", makeChunk(rootWith(" preset=\"&#xD800;\"", "")) },
        { "repeated attribute", makeChunk(rootWith(" preset=\"9\" preset=\"8\"", "")) },
        { "binary attribute", makeChunk(rootWith(" base64:preset=\"AAAA\"", "")) },
        { "invalid utf-8", makeChunk(rootWith(" preset=\"9\xff\"", "")) },
        { "overlong utf-8", makeChunk(rootWith(" preset=\"9\xc0\xbc\"", "")) },
        { "truncated utf-8", makeChunk(rootWith(" preset=\"9\"", "") + "\xe2\x82") },
        { "deep nesting", makeChunk(rootWith(" preset=\"9\"", deep)) },
        { "too many elements", makeChunk(rootWith(" preset=\"9\"", wide)) },
        { "too large", makeChunk(huge) },
        { "unterminated comment", makeChunk(std::string(declaration) + "<!-- " + good) },
    };

    for (const auto& [name, chunk] : cases)
    {
        ResonidaProcessor processor;
        makeNonDefault(processor);
        const Snapshot before(processor);
        rdtest::HostRecorder host(processor);

        restore(processor, chunk);
        EXPECT_TRUE(Snapshot(processor) == before) << name;
        EXPECT_TRUE(host.events.empty()) << name;
    }

    ResonidaProcessor processor;
    makeNonDefault(processor);
    const Snapshot before(processor);
    // A null pointer with a nonzero size must also leave the state alone.
    processor.setStateInformation(nullptr, 100);
    EXPECT_TRUE(Snapshot(processor) == before) << "no data";
}

TEST(StateRestore, AcceptsCommentsEntitiesAndWhitespaceTheWriterNeverUses)
{
    // The reader must accept forms the writer never emits: comments, processing instructions,
    // CRLF, tabs, single quotes, spaces around '=' and before '>', and numeric references (&#95;
    // is '_', &#x31; is '1', &#50; is '2').
    const std::string text = "\n<!-- saved -->\r\n<?xml version=\"1.0\"?>\t<Resonida preset = '11' >\n"
                             "  <!-- a band -->\n  <PARAM id=\"b1&#95;freq\" value=\"&#x31;234\"/>\n"
                             "  <?note x?>\n  <PARAM\tid='output' value=\"-&#50;\" />\n</Resonida >\n";
    ResonidaProcessor processor;
    restore(processor, makeChunk(text));
    EXPECT_EQ(processor.getCurrentProgram(), 11);
    EXPECT_FLOAT_EQ(plain(processor, "b1_freq"), 1234.0f);
    EXPECT_FLOAT_EQ(plain(processor, "output"), -2.0f);
}

TEST(StateChunkReader, AcceptsOnlyPlainXml)
{
    // Numeric references are accepted up to 0x10FFFF, named ones include &LT;, and missing
    // whitespace between attributes passes. Rejected are references beyond 0x10FFFF, empty or
    // unterminated references, non-ASCII bytes in names, valueless attributes, encoded surrogates,
    // unclosed elements and empty or blank input; text after the closed root is ignored.
    const std::pair<const char*, bool> cases[] = {
        { "<a/>", true },
        { "<a b=\"1\" c='2'><d/><e></e></a>", true },
        { "<a b=\"&amp;&LT;&quot;&apos;&gt;&#65;&#x10FFFF;\"/>", true },
        { "<a b=\"&#x110000;\"/>", false },
        { "<a b=\"&#12345678;\"/>", false },
        { "<a b=\"&#;\"/>", false },
        { "<a b=\"&#x;\"/>", false },
        { "<a b=\"&ampx\"/>", false },
        { "<a><b></a></b>", false },
        { "< a/>", false },
        { "<a b/>", false },
        { "<a b=\"1\"c=\"2\"/>", true },
        { "<a\xc3\xa9/>", false },
        { "<a b=\"\xc3\xa9\"/>", true },
        { "<a b=\"\xed\xa0\x80\"/>", false },
        { "<a><!-- <b> --></a>", true },
        { "<a><!-- unterminated </a>", false },
        { "", false },
        { "   ", false },
        { "<a>", false },
        { "<a></a> anything after <<<", true },
    };
    for (const auto& [text, plainXml] : cases)
        EXPECT_EQ(rd::isPlainStateXml(text, std::strlen(text)), plainXml) << text;

    std::string nested;
    // Exactly maxStateDepth nested elements pass, and one more level around them fails.
    for (int depth = 0; depth < rd::maxStateDepth; ++depth)
        nested += "<a>";
    for (int depth = 0; depth < rd::maxStateDepth; ++depth)
        nested += "</a>";
    EXPECT_TRUE(rd::isPlainStateXml(nested.data(), nested.size()));
    nested = "<b>" + nested + "</b>";
    EXPECT_FALSE(rd::isPlainStateXml(nested.data(), nested.size()));
}

// Feeds arbitrary bytes to the processor's state reader. Whatever it accepts
// must leave every parameter finite and in range, and must survive being
// written and read back unchanged.
//
// With RESONIDA_FUZZ_WRITE_SEEDS set to a directory, writes a seed corpus of
// real chunks there instead and exits.

#include "processor/ResonidaProcessor.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Both live for the whole run.
juce::ScopedJuceInitialiser_GUI* juceRuntime = nullptr;
// Created once in LLVMFuzzerInitialize and reused for every input, so each input is read on top of
// whatever state the previous input left.
ResonidaProcessor* processor = nullptr;

// Pairs a ranged parameter with the raw atomic value the tree state keeps under the same parameter
// ID.
struct Watched
{
    juce::RangedAudioParameter* parameter;
    std::atomic<float>* raw;
};
std::vector<Watched> watched;

// Prints the reason and aborts, which the fuzzer records as a crash for the current input.
[[noreturn]] void fail(const char* what, const juce::String& detail = {})
{
    std::fprintf(stderr, "state reader fuzz: %s %s\n", what, detail.toRawUTF8());
    std::abort();
}

// Normalised value of every parameter, in getParameters order, used to compare the state before
// and after a reread.
std::vector<float> values(ResonidaProcessor& p)
{
    std::vector<float> result;
    for (auto* parameter : p.getParameters())
        result.push_back(parameter->getValue());
    return result;
}

void checkParameters(ResonidaProcessor& p)
{
    for (const auto& [parameter, rawValue] : watched)
    {
        const float value = parameter->getValue();
        // The negated range test also fails for NaN, because every comparison with NaN is false.
        if (! (value >= 0.0f && value <= 1.0f))
            fail("normalised value out of range:", parameter->paramID);

        const float raw = rawValue->load();
        const auto& range = parameter->getNormalisableRange();
        if (! (raw >= range.start && raw <= range.end))
            fail("raw value out of range:", parameter->paramID);
    }

    // displayRange is optional in the tree; if it is present, it must be one of the four allowed
    // spans.
    const auto& state = p.apvts.state;
    if (state.hasProperty("displayRange"))
    {
        const int range = state.getProperty("displayRange");
        if (range != 3 && range != 6 && range != 12 && range != 30)
            fail("display range kept:", state.getProperty("displayRange").toString());
    }
}

// Expected layout: four header bytes, a 32-bit little-endian payload length, the payload, then one
// zero byte. The total is therefore length + 9, for example 109 bytes for a 100-byte payload, and
// at least 10 bytes means at least one payload byte.
void checkWrittenChunk(const juce::MemoryBlock& chunk)
{
    const auto* bytes = static_cast<const char*>(chunk.getData());
    if (chunk.getSize() < 10 || std::memcmp(bytes, "VC2!", 4) != 0)
        fail("written chunk has no header");
    if (juce::ByteOrder::littleEndianInt(bytes + 4) != (juce::uint32) chunk.getSize() - 9)
        fail("written chunk has a wrong length");
    if (bytes[chunk.getSize() - 1] != 0)
        fail("written chunk is not terminated");
}

void writeFile(const juce::File& directory, const juce::String& name, const void* data, size_t size)
{
    if (! directory.getChildFile(name).replaceWithData(data, size))
        fail("cannot write seed", name);
}

// Wraps arbitrary text in the same header, length and terminator layout, so hand-written XML
// reaches the reader's parsing and is not rejected at the framing stage.
void writeText(const juce::File& directory, const juce::String& name, const std::string& text)
{
    juce::MemoryBlock chunk;
    chunk.append("VC2!", 4);
    // The length is stored little-endian whatever the machine's byte order, matching the check in
    // checkWrittenChunk.
    const auto length = juce::ByteOrder::swapIfBigEndian((juce::uint32) text.size());
    chunk.append(&length, 4);
    chunk.append(text.data(), text.size());
    chunk.append("", 1);
    writeFile(directory, name, chunk.getData(), chunk.getSize());
}

// The seeds are the default state, five factory programs and two hand-written texts. Each program
// seed sets displayRange to 6 for even program numbers and 30 for odd ones, for example 28 → 6 and
// 35 → 30.
void writeSeeds(const juce::File& directory)
{
    directory.createDirectory();
    ResonidaProcessor p;
    juce::MemoryBlock chunk;

    p.getStateInformation(chunk);
    writeFile(directory, "default.chunk", chunk.getData(), chunk.getSize());

    for (const int program : { 1, 13, 28, 32, 35 })
    {
        p.loadPreset(program);
        p.apvts.state.setProperty("displayRange", program % 2 == 0 ? 6 : 30, nullptr);
        p.getStateInformation(chunk);
        writeFile(directory, "program" + juce::String(program) + ".chunk", chunk.getData(), chunk.getSize());
    }

    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    // This seed mixes a known parameter, a NaN value, and an ID "zz" that matches no parameter.
    writeText(directory, "small.chunk",
              declaration + "<Resonida displayRange=\"12\" preset=\"3\"><PARAM id=\"output\" value=\"-3.5\"/>"
                            "<PARAM id=\"b1_used\" value=\"1\"/><PARAM id=\"b1_freq\" value=\"nan\"/>"
                            "<PARAM id=\"zz\" value=\"1\"/></Resonida>");
    // This seed uses a comment, a processing instruction, a differently cased root, character
    // references, an overflowing exponent, a PARAM without a value and unrelated nested elements.
    writeText(directory, "lenient.chunk",
              "<!-- c --><?pi?>\n<RESONIDA preset='&#50;'>\t<PARAM id=\"s1_style\" value=\"&#x33;\" />"
              "<PARAM id=\"output\" value=\"1e999\"/><PARAM id=\"output\"/><a><b/></a></RESONIDA>");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    juceRuntime = new juce::ScopedJuceInitialiser_GUI();

    // In seed-writing mode the process exits here, before the shared processor is created.
    if (const char* seeds = std::getenv("RESONIDA_FUZZ_WRITE_SEEDS"))
    {
        writeSeeds(juce::File(juce::String::fromUTF8(seeds)));
        std::exit(0);
    }

    processor = new ResonidaProcessor();
    // Only RangedAudioParameter instances are watched, each paired with its raw value found by
    // parameter ID.
    for (auto* parameter : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            watched.push_back({ ranged, processor->apvts.getRawParameterValue(ranged->paramID) });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    auto& p = *processor;
    // The handle taken before the read is compared with the tree afterwards to see whether the
    // reader replaced apvts.state.
    const auto previousTree = p.apvts.state;
    // Inputs are clamped to int's maximum because setStateInformation takes an int size.
    p.setStateInformation(data, (int) std::min(size, (size_t) std::numeric_limits<int>::max()));
    if (p.apvts.state == previousTree)
        return 0; // rejected: the tests check that nothing changed

    checkParameters(p);

    juce::MemoryBlock chunk;
    p.getStateInformation(chunk);
    checkWrittenChunk(chunk);

    // Round trip: the chunk just written is read back, and the normalised values and the current
    // program must match exactly.
    const auto before = values(p);
    const int program = p.getCurrentProgram();
    p.setStateInformation(chunk.getData(), (int) chunk.getSize());
    if (values(p) != before || p.getCurrentProgram() != program)
        fail("a written state does not read back unchanged");

    return 0;
}

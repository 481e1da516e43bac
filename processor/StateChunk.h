#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reading the binary state chunk (magic "VC2!", 32-bit little-endian text
// length, UTF-8 XML, terminating zero) without trusting any of it.
namespace rd
{
// Limits well above anything the plug-in writes (one root, a few hundred
// flat children); a chunk beyond them is not ours and is ignored.
constexpr size_t maxStateTextBytes = size_t { 1 } << 22;
constexpr int maxStateElements = 16384;
constexpr int maxStateDepth = 16;
constexpr int maxStateAttributes = 64;

// The XML document inside a state chunk, or null when the chunk is not
// usable: too short, wrong magic, non-positive length, no text, text that is
// not well-formed UTF-8 XML of the simple shape the plug-in writes, or text
// beyond the limits above. The text ends at the length field, the end of the
// data or the first zero byte, whichever comes first.
std::unique_ptr<juce::XmlElement> readStateChunk(const void* data, int sizeInBytes);

// True when the text is a document that the framework's XML parser reads
// without surprises: valid UTF-8; only whitespace, comments and processing
// instructions around and between elements; attribute values quoted, with the
// five named entities or numeric character references only; no DTD, text
// content or CDATA; unique attribute names; nesting, element and attribute
// counts within the limits. Anything after the root element is not looked at.
bool isPlainStateXml(const char* text, size_t numBytes);

// The integer at the start of a text (leading whitespace and a minus sign
// allowed), 0 when it does not start with a number; saturates at the int range.
int leadingInt(const juce::String& text);
} // namespace rd

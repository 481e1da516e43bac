/*
 * Validates and parses a saved state chunk: an 8-byte header with a little-endian magic word and a
 * text length, followed by UTF-8 XML text. readStateChunk checks the header, limits the length to
 * the bytes actually handed over and to the first zero byte, then passes the text to
 * isPlainStateXml before juce::parseXML sees it. That check requires strict UTF-8 and a narrow XML
 * grammar (elements, attributes, comments, processing instructions and character references)
 * within element, depth and attribute limits. leadingInt reads a saturated integer prefix, as used
 * for the stored preset index.
 */
#include "processor/StateChunk.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace rd
{
namespace
{
    constexpr juce::uint32 chunkMagic = 0x21324356; // "VC2!" read little-endian
    // Four bytes of magic, then a four-byte little-endian text length.
    constexpr size_t headerBytes = 8;

    // Space plus the ASCII controls tab through carriage return (9..13).
    bool isWhitespace(char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

    // Only ASCII letters, digits and the four marks are accepted, so any non-ASCII name fails. A
    // name may start with a digit or a mark.
    bool isNameChar(char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
               || c == ':' || c == '.';
    }

    int hexValue(char c) noexcept
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Zero is refused along with surrogates and values above U+10FFFF, so a character reference
    // such as "&#0;" fails.
    bool isScalarValue(juce::uint32 c) noexcept
    {
        return c != 0 && c <= 0x10ffff && ! (c >= 0xd800 && c <= 0xdfff);
    }

    // Strict UTF-8: no overlong forms, surrogates or values above U+10FFFF.
    // The parser decodes without bounds of its own, so a broken sequence
    // could make it step back and forth over bytes it has already read.
    bool isValidUtf8(const unsigned char* s, size_t n) noexcept
    {
        size_t i = 0;
        while (i < n)
        {
            const auto b = s[i];
            if (b < 0x80)
            {
                ++i;
                continue;
            }

            size_t extra = 0;
            juce::uint32 c = 0;
            // Lead bytes 0x80..0xC1 and 0xF5 and above fall to the else branch. 0xC0 and 0xC1
            // could only begin overlong forms, and 0xF5 and above would exceed U+10FFFF.
            if (b >= 0xc2 && b <= 0xdf)
            {
                extra = 1;
                c = b & 0x1fu;
            }
            else if (b >= 0xe0 && b <= 0xef)
            {
                extra = 2;
                c = b & 0x0fu;
            }
            else if (b >= 0xf0 && b <= 0xf4)
            {
                extra = 3;
                c = b & 0x07u;
            }
            else
            {
                return false;
            }

            // There must be `extra` bytes after position i. For example, n - i = 2 with extra = 2
            // leaves one missing. Written as a subtraction, so it cannot overflow.
            if (n - i <= extra)
                return false;

            for (size_t k = 1; k <= extra; ++k)
            {
                const auto next = s[i + k];
                if ((next & 0xc0) != 0x80)
                    return false;
                c = (c << 6) | (next & 0x3fu);
            }

            // Overlong check: E0 80 80 decodes to 0, which is below 0x800, so it is refused.
            const juce::uint32 smallest = extra == 1 ? 0x80u : extra == 2 ? 0x800u : 0x10000u;
            if (c < smallest || ! isScalarValue(c))
                return false;

            i += extra + 1;
        }
        return true;
    }

    // A single forward pass over the grammar accepted by isPlainStateXml,
    // with an explicit stack so that nesting costs no recursion here.
    class PlainXmlScanner
    {
    public:
        PlainXmlScanner(const char* text, size_t numBytes) : s(text), n(numBytes) {}

        // Returns true as soon as the root element closes; bytes after it are not examined.
        bool scan()
        {
            if (! skipMisc())
                return false;

            std::vector<std::string_view> open;
            int elements = 0;

            // The first element must be a start tag. "<!" here would begin a DOCTYPE or CDATA
            // section.
            if (! at("<") || at("<!"))
                return false;

            for (;;)
            {
                // At the '<' of a start tag.
                ++i;
                std::string_view tag;
                // Every start tag counts, self-closing ones included, so a tree cannot exceed
                // maxStateElements.
                if (! readName(tag) || ++elements > maxStateElements)
                    return false;

                bool hasChildren = false;
                if (! readAttributes(hasChildren))
                    return false;

                // Only tags ending in ">" are pushed. A self-closing root leaves `open` empty, and
                // the loop below returns true at once.
                if (hasChildren)
                {
                    open.push_back(tag);
                    if ((int) open.size() > maxStateDepth)
                        return false;
                }

                // Content: whitespace, comments and processing instructions
                // between child elements and end tags.
                for (;;)
                {
                    if (open.empty())
                        return true;

                    // Character data between elements fails here because it does not begin with
                    // "<"; only whitespace, comments and processing instructions may appear.
                    if (! skipMisc() || ! at("<"))
                        return false;

                    if (at("</"))
                    {
                        i += 2;
                        std::string_view closing;
                        // An end tag must match the innermost open name byte for byte.
                        if (! readName(closing) || closing != open.back())
                            return false;
                        skipWhitespace();
                        if (! at(">"))
                            return false;
                        ++i;
                        open.pop_back();
                        continue;
                    }

                    if (at("<!"))
                        return false; // CDATA, DTD or other declarations

                    break; // another start tag
                }
            }
        }

    private:
        bool at(const char* literal) const noexcept
        {
            const auto length = std::strlen(literal);
            // Compares lengths as n - i, which cannot wrap, since every advance of i stays within
            // n.
            return n - i >= length && std::memcmp(s + i, literal, length) == 0;
        }

        // The literal must be lower case; only the text is folded. So "&AMP;" matches "amp;".
        bool atIgnoreCase(const char* literal) const noexcept
        {
            const auto length = std::strlen(literal);
            if (n - i < length)
                return false;
            for (size_t k = 0; k < length; ++k)
            {
                auto c = s[i + k];
                if (c >= 'A' && c <= 'Z')
                    c = (char) (c - 'A' + 'a');
                if (c != literal[k])
                    return false;
            }
            return true;
        }

        // Moves past the next occurrence of the literal.
        bool skipPast(const char* literal) noexcept
        {
            // Searches only the remaining bytes. A missing terminator, such as an unclosed
            // comment, fails the scan rather than running past n.
            const std::string_view rest(s + i, n - i);
            const auto found = rest.find(literal);
            if (found == std::string_view::npos)
                return false;
            i += found + std::strlen(literal);
            return true;
        }

        void skipWhitespace() noexcept
        {
            while (i < n && isWhitespace(s[i]))
                ++i;
        }

        // Whitespace, comments and processing instructions (the declaration
        // among them), as the parser skips them between elements.
        bool skipMisc() noexcept
        {
            for (;;)
            {
                skipWhitespace();
                if (at("<!--"))
                {
                    i += 4;
                    if (! skipPast("-->"))
                        return false;
                }
                else if (at("<?"))
                {
                    i += 2;
                    if (! skipPast("?>"))
                        return false;
                }
                else
                {
                    return true;
                }
            }
        }

        bool readName(std::string_view& name) noexcept
        {
            const auto start = i;
            while (i < n && isNameChar(s[i]))
                ++i;
            name = std::string_view(s + start, i - start);
            return i > start;
        }

        // Names must be distinct and fewer than maxStateAttributes. hasChildren reports whether
        // the tag ended with ">" rather than "/>".
        bool readAttributes(bool& hasChildren)
        {
            std::vector<std::string_view> names;

            for (;;)
            {
                skipWhitespace();
                if (at("/>"))
                {
                    i += 2;
                    hasChildren = false;
                    return true;
                }
                if (at(">"))
                {
                    ++i;
                    hasChildren = true;
                    return true;
                }

                std::string_view name;
                if (! readName(name))
                    return false;

                // "base64:" names turn into binary properties under another
                // name; nothing we write uses them.
                if (name.substr(0, 7) == "base64:" || (int) names.size() >= maxStateAttributes)
                    return false;
                for (auto other : names)
                    if (other == name)
                        return false;
                names.push_back(name);

                skipWhitespace();
                if (! at("="))
                    return false;
                ++i;
                skipWhitespace();
                if (! readQuotedValue())
                    return false;
            }
        }

        // Accepts either quote kind; the other kind may appear inside the value. Every "&" must
        // begin a reference that readEntity accepts.
        bool readQuotedValue() noexcept
        {
            if (i >= n || (s[i] != '"' && s[i] != '\''))
                return false;

            const char quote = s[i++];
            while (i < n)
            {
                const char c = s[i];
                if (c == quote)
                {
                    ++i;
                    return true;
                }
                if (c == '&')
                {
                    if (! readEntity())
                        return false;
                }
                else
                {
                    ++i;
                }
            }
            return false;
        }

        bool readEntity() noexcept
        {
            ++i; // '&'
            // Named references are matched case-insensitively, using the lower-case literals
            // listed here.
            for (const char* named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                if (atIgnoreCase(named))
                {
                    i += std::strlen(named);
                    return true;
                }
            }

            if (! at("#"))
                return false;
            ++i;

            const bool hex = at("x") || at("X");
            if (hex)
                ++i;

            // The digit caps keep value within 32 bits. Six hex digits reach at most 0xFFFFFF and
            // seven decimal digits at most 9,999,999; isScalarValue then rejects anything above
            // U+10FFFF.
            const int maxDigits = hex ? 6 : 7;
            juce::uint32 value = 0;
            int digits = 0;
            while (i < n && s[i] != ';')
            {
                const int digit = hex ? hexValue(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
                if (digit < 0 || ++digits > maxDigits)
                    return false;
                value = value * (hex ? 16u : 10u) + (juce::uint32) digit;
                ++i;
            }

            // Rejects "&#;" and "&#x;" (no digits), a reference with no closing ";", and any value
            // outside the scalar range.
            if (i >= n || digits == 0 || ! isScalarValue(value))
                return false;
            ++i; // ';'
            return true;
        }

        const char* s;
        size_t n;
        size_t i = 0;
    };
} // namespace

bool isPlainStateXml(const char* text, size_t numBytes)
{
    // Null or empty text is never accepted.
    if (text == nullptr || numBytes == 0)
        return false;
    if (! isValidUtf8(reinterpret_cast<const unsigned char*>(text), numBytes))
        return false;
    return PlainXmlScanner(text, numBytes).scan();
}

std::unique_ptr<juce::XmlElement> readStateChunk(const void* data, int sizeInBytes)
{
    // Needs the 8-byte header plus at least one byte of text.
    if (data == nullptr || sizeInBytes <= (int) headerBytes)
        return {};

    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != chunkMagic)
        return {};

    // Read as signed, so a length field of 0x80000000 or more becomes negative and is refused.
    const auto declaredLength = (juce::int32) juce::ByteOrder::littleEndianInt(bytes + 4);
    if (declaredLength <= 0)
        return {};

    // The length field may claim more than the host handed over.
    auto length = std::min((size_t) declaredLength, (size_t) sizeInBytes - headerBytes);
    const auto* text = bytes + headerBytes;
    // The text stops at the first NUL. For example, a declared length of 100 with a zero byte
    // after 40 bytes of text gives a length of 40.
    if (const auto* zero = std::memchr(text, 0, length))
        length = (size_t) (static_cast<const char*>(zero) - text);

    // A chunk whose text is empty, above maxStateTextBytes, or outside the accepted grammar yields
    // null.
    if (length == 0 || length > maxStateTextBytes || ! isPlainStateXml(text, length))
        return {};

    return juce::parseXML(juce::String::fromUTF8(text, (int) length));
}

// Skips leading whitespace, takes an optional "-", then decimal digits, and ignores whatever
// follows. No digits (or a leading "+") gives 0. "-99999999999" gives INT_MIN and "99999999999"
// gives INT_MAX.
int leadingInt(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;

    // INT_MAX + 1 is the magnitude of INT_MIN, so negating a value capped there still fits an int.
    constexpr juce::int64 limit = juce::int64 { std::numeric_limits<int>::max() } + 1;
    juce::int64 value = 0;
    for (;;)
    {
        const auto c = *p;
        if (c < '0' || c > '9')
            break;
        // Capping at every step keeps the int64 from overflowing, however many digits follow.
        value = std::min(limit, value * 10 + (c - '0'));
        ++p;
    }

    if (negative)
        return (int) -value;
    // On the positive side the cap is lowered to INT_MAX.
    return (int) std::min(value, limit - 1);
}
} // namespace rd

/*
 * Checks the text only for an exponent with ten or more significant digits and returns the value
 * that exponent means. Any other text goes unchanged to juce::String::getDoubleValue.
 */
#include "parameters/NumberText.h"

#include <limits>

namespace rd
{
namespace
{
// An exponent with this many significant digits no longer fits the
// framework's int accumulator; it is also far beyond any double's range.
constexpr int firstOverflowingExponentDigits = 10;
} // namespace

double readDouble(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();

    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    bool anyDigit = false;
    bool nonZeroMantissa = false;
    for (bool pointSeen = false;; ++p)
    {
        if (p.isDigit())
        {
            anyDigit = true;
            nonZeroMantissa = nonZeroMantissa || *p != '0';
        }
        else if (*p == '.' && ! pointSeen)
        {
            pointSeen = true;
        }
        else
        {
            break;
        }
    }

    // An exponent counts only after at least one mantissa digit, so ".e99999999999" falls through
    // to the framework.
    if (anyDigit && (*p == 'e' || *p == 'E'))
    {
        ++p;
        const bool negativeExponent = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;

        // Leading zeros are skipped, so "1e0000000000005" counts one significant digit and reads
        // as 1e5.
        while (*p == '0')
            ++p;

        int significantDigits = 0;
        for (; p.isDigit() && significantDigits < firstOverflowingExponentDigits; ++p)
            ++significantDigits;

        if (significantDigits >= firstOverflowingExponentDigits)
        {
            // A zero mantissa gives 0 rather than zero times infinity; "-5e-12345678901" gives
            // -0.0 and "3e12345678901" gives infinity.
            const double magnitude = negativeExponent || ! nonZeroMantissa ? 0.0 : std::numeric_limits<double>::infinity();
            return negative ? -magnitude : magnitude;
        }
    }

    return text.getDoubleValue();
}
} // namespace rd

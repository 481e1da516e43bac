#pragma once

#include <juce_core/juce_core.h>

namespace rd
{
// Reads the number at the start of text the way juce::String::getDoubleValue
// does (leading spaces, a sign, digits, a point, an exponent; anything after is
// ignored; no number reads as 0). The difference: the framework accumulates an
// exponent of ten or more digits in an int, which overflows, and text from a
// project file or a text box can hold one. Here such an exponent gives what it
// means instead: an infinity with the mantissa's sign when positive, zero when
// negative. As with the framework, "nan" and "inf" read as themselves, so a
// caller that needs a finite value still checks for one.
double readDouble(const juce::String& text);
} // namespace rd

// Numbers read from text (the command line, the configuration file, the
// custom and the standard door information files): digit runs that saturate
// instead of overflowing, and the store into a field that clamps the value to
// the field's range.  A number that is too large for its field becomes the
// field's largest value, never a wrapped or undefined one.
#pragma once

#include <cstdint>
#include <limits>

// Digit runs saturate here; every sum and product the readers form from such
// numbers still fits 64 bits.
constexpr int64_t NUMBER_TEXT_LIMIT = 0xFFFFFFFF;

// One run of decimal digits at *text, moving *text past the whole run.
// Saturates at NUMBER_TEXT_LIMIT; 0 when *text holds no digit.
int64_t number_digits(const char **text);
// One run of hexadecimal digits (0-9, A-F, a-f) at *text, moving *text past
// it; saturates at NUMBER_TEXT_LIMIT.
int64_t number_hex_digits(const char **text);
// Decimal conversion as the C library does it: leading white space and one
// sign allowed, stops at the first non-digit, no digits give 0.  The
// magnitude saturates at NUMBER_TEXT_LIMIT.
int64_t number_decimal(const char *text);
// Hexadecimal conversion as the C library does it for unsigned numbers:
// leading white space, one sign and a "0x" prefix allowed.  A negative value
// gives 0; the magnitude saturates at NUMBER_TEXT_LIMIT.
int64_t number_hexadecimal(const char *text);

// value clamped to the range of the integer type T.
template <class T> constexpr T clamp_to(int64_t value)
{
    constexpr int64_t low = static_cast<int64_t>(std::numeric_limits<T>::min());
    constexpr int64_t high = static_cast<int64_t>(std::numeric_limits<T>::max());
    if (value < low) return static_cast<T>(low);
    if (value > high) return static_cast<T>(high);
    return static_cast<T>(value);
}

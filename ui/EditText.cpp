#include "ui/EditText.h"

namespace {

// The decimal digits of `magnitude` at `text`, at least `minimum` of them; the end.
char* writeDigits(unsigned magnitude, int minimum, char* text) {
    char reversed[12];
    int n = 0;
    do {
        reversed[n++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude || n < minimum);
    while (n) *text++ = reversed[--n];
    return text;
}

// Its magnitude as unsigned, INT_MIN included.
unsigned magnitudeOf(int value) { return value < 0 ? 0u - (unsigned)value : (unsigned)value; }

}  // namespace

void formatInteger(int value, char* text) {
    if (value < 0) *text++ = '-';
    *writeDigits(magnitudeOf(value), 1, text) = 0;
}

void formatHundredths(int hundredths, char* text) {
    if (hundredths < 0) *text++ = '-';
    const unsigned magnitude = magnitudeOf(hundredths);
    text = writeDigits(magnitude / 100, 1, text);
    *text++ = '.';
    *writeDigits(magnitude % 100, 2, text) = 0;
}

// The parsers of flag values: any text is refused with a message or gives a value in range
// that, written out again in the plain form, parses to the same value.
#include <math.h>

#include "cli/Values.h"
#include "fuzz/FuzzSupport.h"

// The first byte picks the parser, the next eight are the integer bounds and the rest is the text.
// The bounds are read for every parser, so the text starts at the same offset in each case.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Bytes in(data, size);
    const uint8_t which = in.byte();
    // Going through int32_t lets a bound be negative where long has 64 bits. The two aren't put in
    // order: with minimum above maximum, parseInteger has to refuse every text.
    long minimum = (long)(int32_t)in.u32(), maximum = (long)(int32_t)in.u32();
    const std::string text = in.rest();
    std::string error;
    switch (which % 4) {
        case 0: {
            long value = 0;
            if (!cli::parseInteger(text, minimum, maximum, &value, &error)) {
                FUZZ_CHECK(!error.empty());
                break;
            }
            FUZZ_CHECK(value >= minimum && value <= maximum);
            long again = 0;
            // The second text may differ from the first: "+007" gives 7, which is written as "7".
            FUZZ_CHECK(cli::parseInteger(std::to_string(value), minimum, maximum, &again, &error) && again == value);
            break;
        }
        case 1: {
            float value = 0;
            if (!cli::parseFloat(text, &value, &error)) {
                FUZZ_CHECK(!error.empty());
                break;
            }
            FUZZ_CHECK(isfinite(value));
            char shortest[64];
            // Nine significant digits are enough to tell any two floats apart, so reading them
            // back must give the same value.
            snprintf(shortest, sizeof shortest, "%.9g", value);
            float again = 0;
            FUZZ_CHECK(cli::parseFloat(shortest, &again, &error) && again == value);
            break;
        }
        case 2: {
            PSRGBColor colour;
            if (!cli::parseColour(text, &colour, &error)) {
                FUZZ_CHECK(!error.empty());
                break;
            }
            PSRGBColor again;
            // Whichever form was accepted, the second pass takes the comma form: "#fff" comes back
            // as "65535,65535,65535".
            std::string plain = std::to_string(colour.red) + "," + std::to_string(colour.green) + "," +
                                std::to_string(colour.blue);
            FUZZ_CHECK(cli::parseColour(plain, &again, &error));
            FUZZ_CHECK(again.red == colour.red && again.green == colour.green && again.blue == colour.blue);
            break;
        }
        default: {
            Rect rect;
            if (!cli::parseRect(text, &rect, &error)) {
                FUZZ_CHECK(!error.empty());
                break;
            }
            Rect again;
            // The edges must be written in the order parseRect reads them, or the comparison would
            // fail on a good parse.
            std::string plain = std::to_string(rect.top) + "," + std::to_string(rect.left) + "," +
                                std::to_string(rect.bottom) + "," + std::to_string(rect.right);
            FUZZ_CHECK(cli::parseRect(plain, &again, &error));
            FUZZ_CHECK(again.top == rect.top && again.left == rect.left && again.bottom == rect.bottom &&
                       again.right == rect.right);
            break;
        }
    }
    return 0;
}

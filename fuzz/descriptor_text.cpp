// The descriptor text format: any text either is refused with a message naming its line, or
// parses to a descriptor that formats to a text parsing back to the same descriptor, and that
// text formats to itself.
#include "fuzz/FuzzSupport.h"
#include "standin/DescriptorFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    standin::Descriptor parsed;
    std::string error;
    if (!standin::parseDescriptorText(text, &parsed, &error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    std::string formatted;
    FUZZ_CHECK(standin::formatDescriptorText(parsed, &formatted, &error));
    standin::Descriptor again;
    FUZZ_CHECK(standin::parseDescriptorText(formatted, &again, &error));
    FUZZ_CHECK(again == parsed);
    std::string formattedAgain;
    FUZZ_CHECK(standin::formatDescriptorText(again, &formattedAgain, &error));
    FUZZ_CHECK(formattedAgain == formatted);
    return 0;
}

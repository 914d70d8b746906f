// The PiPL reader: any bytes are refused with a message or give properties that lie within
// them; what a host reads of a filter from them is well-formed.
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "standin/Pipl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    standin::Pipl pipl;
    std::string error;
    if (!standin::parsePipl(data, size, &pipl, &error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    size_t total = 0;
    for (const standin::PiplProperty& p : pipl.properties) {
        FUZZ_CHECK(p.offset + 16 + p.data.size() <= size);
        total += 16 + p.data.size();
    }
    FUZZ_CHECK(total <= size);
    standin::FilterFacts facts;
    if (standin::readFilterFacts(pipl, &facts, &error)) {
        FUZZ_CHECK(facts.kind == standin::fourCC("8BFM") && !facts.name.empty() && !facts.entryPoint.empty());
        FUZZ_CHECK(facts.entryPoint.find('\0') == std::string::npos);
        standin::enabledModesText(facts.enabledModes);
        for (int mode = -1; mode < 33; ++mode) standin::modeEnabled(facts, mode);
    } else {
        FUZZ_CHECK(!error.empty());
    }
    uint32_t modes = 0;
    standin::parseEnableExpression(std::string(reinterpret_cast<const char*>(data), size), &modes);
    return 0;
}

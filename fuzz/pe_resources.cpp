// The PE resource reader: any bytes are refused with a message or give resources whose data
// together fit in the file; looking them up and reading a string table never reads outside.
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "standin/PeResources.h"
#include "standin/Pipl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> image(data, data + size);
    std::vector<standin::PeResource> resources;
    std::string error;
    if (!standin::readPeResources(image, &resources, &error)) {
        FUZZ_CHECK(!error.empty() && resources.empty());
        return 0;
    }
    size_t total = 0;
    for (const standin::PeResource& r : resources) total += r.data.size();
    FUZZ_CHECK(total <= size);
    const standin::PeResource* pipl = standin::findResource(resources, standin::ResourceName::fromText("PIPL"),
                                                            standin::ResourceName::fromId(16000));
    if (pipl) {
        standin::Pipl parsed;
        standin::FilterFacts facts;
        if (standin::parsePipl(pipl->data, &parsed, &error)) standin::readFilterFacts(parsed, &facts, &error);
    }
    std::string text;
    for (uint16_t id : {0, 15, 16992, 65535}) standin::findResourceString(resources, id, &text);
    return 0;
}

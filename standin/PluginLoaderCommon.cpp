#include <string.h>

#include "standin/PluginLoader.h"

namespace standin {

namespace {
uint32_t read32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
}  // namespace

bool findPiplProperty(const std::vector<uint8_t>& pipl, uint32_t key, std::vector<uint8_t>* data) {
    // Leading word 1, version, count, then properties of vendor, key, id, length, data.
    if (pipl.size() < 10) return false;
    const uint8_t* p = pipl.data();
    size_t size = pipl.size();
    uint32_t count = read32(p + 6);
    size_t offset = 10;
    for (uint32_t i = 0; i < count; ++i) {
        if (size - offset < 16) return false;
        uint32_t vendor = read32(p + offset);
        uint32_t propertyKey = read32(p + offset + 4);
        uint32_t length = read32(p + offset + 12);
        if (length > size - offset - 16) return false;
        if (vendor == kPhotoshopSignature && propertyKey == key) {
            data->assign(p + offset + 16, p + offset + 16 + length);
            return true;
        }
        offset += 16 + ((length + 3) & ~3u);
    }
    return false;
}

}  // namespace standin

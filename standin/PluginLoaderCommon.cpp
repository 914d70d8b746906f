/*
 * Looks up one property in raw PiPL bytes, parsing them anew each time; `data` changes only on
 * success.
 */
#include "standin/PluginLoader.h"

namespace standin {

bool findPiplProperty(const std::vector<uint8_t>& pipl, uint32_t key, std::vector<uint8_t>* data) {
    Pipl parsed;
    if (!parsePipl(pipl, &parsed, nullptr)) return false;
    const PiplProperty* property = parsed.find(key);
    if (!property) return false;
    *data = property->data;
    return true;
}

}  // namespace standin

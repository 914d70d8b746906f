// Descriptor playback through the stand-in's descriptor suite: any sequence of items of every
// type under the seven keys and others, every broken suite, a read that gets no token, any
// close error and play option. The block must then hold the played values wherever the key
// came with its own type; a usable suite records the seven values at finish, the record goes
// through the text format unchanged, and playing it back in a new host gives the same block.
#include <math.h>

#include <vector>

#include "fuzz/FuzzHost.h"
#include "fuzz/FuzzSupport.h"
#include "standin/DescriptorFile.h"
#include "standin/DescriptorSuite.h"
#include "standin/Host.h"
#include "state/Globals.h"
#include "state/Parameters.h"

namespace {

using standin::Descriptor;
using standin::DescriptorItem;
using standin::DescriptorSuiteVariant;
using standin::Host;

const DescriptorKeyID kKeys[7] = {PI_FOURCC('S', 'c', 'l', ' '), PI_FOURCC('L', 'c', 'n', 'y'),
                                  PI_FOURCC('G', 'a', 'i', 'n'), PI_FOURCC('O', 'c', 't', 'v'),
                                  PI_FOURCC('x', 'p', 'o', 's'), PI_FOURCC('y', 'p', 'o', 's'),
                                  PI_FOURCC('z', 'p', 'o', 's')};
const DescriptorTypeID kTypes[] = {typeInteger,
                                   typeFloat,
                                   standin::typeBoolean,
                                   standin::typeText,
                                   standin::typeUnitFloat,
                                   standin::typeEnumerated,
                                   standin::typeClass,
                                   standin::typeAlias,
                                   standin::typeObject};
const DescriptorSuiteVariant kVariants[] = {DescriptorSuiteVariant::full,
                                            DescriptorSuiteVariant::noParameters,
                                            DescriptorSuiteVariant::parametersVersion1,
                                            DescriptorSuiteVariant::readProcs17,
                                            DescriptorSuiteVariant::nullReadProc,
                                            DescriptorSuiteVariant::writeProcs15};

DescriptorItem itemFrom(fuzz::Bytes& in) {
    DescriptorItem item;
    uint8_t which = in.byte();
    item.key = which < 200 ? kKeys[which % 7] : in.u32();
    item.type = kTypes[in.byte() % (sizeof kTypes / sizeof kTypes[0])];
    item.flags = (int32)in.u32();
    switch (item.type) {
        case typeInteger: item.integer = (int32)in.u32(); break;
        case standin::typeBoolean: item.integer = in.byte() & 1; break;
        case typeFloat:
        case standin::typeUnitFloat: {
            uint64_t bits = (uint64_t)in.u32() | (uint64_t)in.u32() << 32;
            memcpy(&item.number, &bits, sizeof bits);
            item.code = in.u32();
            break;
        }
        case standin::typeEnumerated:
            item.code = in.u32();
            item.value = in.u32();
            break;
        case standin::typeClass: item.code = in.u32(); break;
        default:
            item.code = in.u32();
            item.bytes = in.take(in.byte() % 16);
            break;
    }
    return item;
}

// The seven fields as bytes of the block the host holds.
NoiseParameters blockOf(Host& host) {
    NoiseParameters p;
    FUZZ_CHECK(host.record()->parameters && *host.record()->parameters);
    memcpy(&p, *host.record()->parameters, sizeof p);
    return p;
}

bool sameFloat(float a, float b) { return (isnan(a) && isnan(b)) || memcmp(&a, &b, sizeof a) == 0; }

bool sameBlock(const NoiseParameters& a, const NoiseParameters& b) {
    return sameFloat(a.scale, b.scale) && sameFloat(a.lacunarity, b.lacunarity) && sameFloat(a.gain, b.gain) &&
           a.octaves == b.octaves && a.x == b.x && a.y == b.y && a.z == b.z;
}

// Natively the dialog cancels as the user would; under Wine it would wait for one.
int16 playOption(uint8_t byte) {
#if defined(_WIN32)
    return byte & 1 ? plugInDialogSilent : plugInDialogDontDisplay;
#else
    return (int16)(byte % 3);
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Bytes in(data, size);
    const DescriptorSuiteVariant variant = kVariants[in.byte() % 6];
    const int16 playInfo = playOption(in.byte());
    const uint8_t closeChoice = in.byte();
    const OSErr closeError = closeChoice < 128 ? noErr : closeChoice < 192 ? (OSErr)-1715 : (OSErr)in.u16();
    const bool failOpen = in.byte() >= 224;
    Descriptor played;
    for (int n = in.byte() % 24; n > 0 && in.remaining(); --n) played.items.push_back(itemFrom(in));

    standin::HostConfig config;
    config.hostKind = fuzz::runHostKind(kHostOther);
    Host host(fuzz::pluginEntry(), standin::blankImage(4, 3, 3, false, 1), config);
    host.enableScripting();
    standin::DescriptorSuite& suite = *host.scripting();
    suite.setVariant(variant);
    FUZZ_CHECK(suite.setPlayback(played, playInfo));
    suite.setCloseError(closeError);
    suite.setFailOpenRead(failOpen);
    const int16 result = host.run(false);
    const bool usable = variant == DescriptorSuiteVariant::full;
    const bool dialog = usable && playInfo == plugInDialogDisplay;
    FUZZ_CHECK(result == (dialog ? userCanceledErr : noErr));
    FUZZ_CHECK(suite.openReadTokens() == 0 && suite.openWriteTokens() == 0);

    // Each key that came only with its own type holds its last value.
    const NoiseParameters block = blockOf(host);
    if (usable && !failOpen) {
        const NoiseParameters defaults = {2.5f, 2.5f, 0.5f, 5, 0, 0, 0};
        for (int k = 0; k < 7; ++k) {
            const DescriptorItem* last = nullptr;
            bool ownType = true;
            for (const DescriptorItem& item : played.items)
                if (item.key == kKeys[k]) {
                    ownType = ownType && item.type == (k < 3 ? typeFloat : typeInteger);
                    last = &item;
                }
            if (!ownType) continue;
            if (k < 3) {
                const float* field[3] = {&block.scale, &block.lacunarity, &block.gain};
                const float* initial[3] = {&defaults.scale, &defaults.lacunarity, &defaults.gain};
                FUZZ_CHECK(sameFloat(*field[k], last ? (float)last->number : *initial[k]));
            } else {
                const int16 field[4] = {block.octaves, block.x, block.y, block.z};
                const int16 initial[4] = {defaults.octaves, defaults.x, defaults.y, defaults.z};
                FUZZ_CHECK(field[k - 3] == (last ? (int16)(uint16)(uint32)last->integer : initial[k - 3]));
            }
        }
    }
    if (!usable || dialog) {
        FUZZ_CHECK(!suite.hasRecorded());
        return 0;
    }

    // Recorded: the seven values of the block, in order.
    FUZZ_CHECK(suite.hasRecorded());
    const Descriptor& recorded = suite.recorded();
    FUZZ_CHECK(recorded.items.size() == 7);
    for (int k = 0; k < 7; ++k) FUZZ_CHECK(recorded.items[k].key == kKeys[k]);

    std::string text, error;
    Descriptor reread;
    if (standin::formatDescriptorText(recorded, &text, &error)) {
        FUZZ_CHECK(standin::parseDescriptorText(text, &reread, &error));
        FUZZ_CHECK(reread == recorded);
    } else {
        reread = recorded;  // a value the text format can't hold (not finite): replay it directly
    }

    Host replay(fuzz::pluginEntry(), standin::blankImage(4, 3, 3, false, 1), config);
    replay.enableScripting();
    FUZZ_CHECK(replay.scripting()->setPlayback(reread, plugInDialogDontDisplay));
    FUZZ_CHECK(replay.run(false) == noErr);
    FUZZ_CHECK(sameBlock(blockOf(replay), block));
    FUZZ_CHECK(replay.scripting()->hasRecorded() && replay.scripting()->recorded() == recorded);
    return 0;
}

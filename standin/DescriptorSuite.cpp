#include "standin/DescriptorSuite.h"

#include <string.h>

#include <algorithm>

#include "standin/Host.h"

namespace standin {

struct DescriptorSuite::ReadToken {
    Descriptor descriptor;
    size_t next = 0;
    const DescriptorItem* current = nullptr;  // the item getKeyProc delivered last
    DescriptorKeyID* keys = nullptr;          // the caller's array, written while reading
    size_t keyCount = 0;
    OSErr error = noErr;  // the first error met while reading
};

struct DescriptorSuite::WriteToken {
    Descriptor descriptor;
};

namespace {

// A key array longer than this is taken as one without its terminator.
const size_t kMaxKeys = 4096;
const char kMagic[4] = {'W', 'D', 'S', 'C'};

std::vector<DescriptorSuite*>& liveSuites() {
    static std::vector<DescriptorSuite*> suites;
    return suites;
}

DescriptorSuite* suiteForCall() {
    Host* host = Host::current();
    if (host && host->scripting()) return host->scripting();
    return liveSuites().empty() ? nullptr : liveSuites().back();
}

DescriptorSuite::ReadToken* readToken(PIReadDescriptor token) {
    for (DescriptorSuite* suite : liveSuites())
        if (DescriptorSuite::ReadToken* t = suite->findRead(token)) return t;
    return nullptr;
}

DescriptorSuite* writeSuite(PIWriteDescriptor token, DescriptorSuite::WriteToken** found) {
    for (DescriptorSuite* suite : liveSuites())
        if ((*found = suite->findWrite(token))) return suite;
    return nullptr;
}

DescriptorSuite* readSuite(PIReadDescriptor token) {
    for (DescriptorSuite* suite : liveSuites())
        if (suite->findRead(token)) return suite;
    return nullptr;
}

// The item just delivered when it has `type`; otherwise records the error and gives null.
const DescriptorItem* current(DescriptorSuite::ReadToken* token, DescriptorTypeID type) {
    if (!token) return nullptr;
    if (token->current && token->current->type == type) return token->current;
    if (token->error == noErr) token->error = kDescriptorTypeMismatch;
    return nullptr;
}

std::string handleBytes(Handle handle) {
    if (!isHostHandle(handle)) return std::string();
    return std::string(*handle, (size_t)hostHandleSize(handle));
}

void putUint32(std::string* out, uint32 value) {
    for (int i = 0; i < 4; ++i) out->push_back((char)((value >> (8 * i)) & 0xFF));
}

bool takeUint32(const std::string& in, size_t* at, uint32* value) {
    if (in.size() - *at < 4) return false;
    *value = 0;
    for (int i = 0; i < 4; ++i) *value |= (uint32)(uint8)in[*at + i] << (8 * i);
    *at += 4;
    return true;
}

// ---- Read procedures ----

PIReadDescriptor PI_CDECL openReadProc(PIDescriptorHandle descriptor, DescriptorKeyID* keys) {
    DescriptorSuite* suite = suiteForCall();
    return suite ? reinterpret_cast<PIReadDescriptor>(suite->openRead(descriptor, keys)) : nullptr;
}

OSErr PI_CDECL closeReadProc(PIReadDescriptor token) {
    DescriptorSuite* suite = readSuite(token);
    return suite ? suite->closeRead(suite->findRead(token)) : paramErr;
}

Boolean PI_CDECL getKeyProc(PIReadDescriptor token, DescriptorKeyID* key, DescriptorTypeID* type, int32* flags) {
    DescriptorSuite::ReadToken* t = readToken(token);
    if (!t) return 0;
    if (t->next >= t->descriptor.items.size()) {
        t->current = nullptr;
        return 0;
    }
    t->current = &t->descriptor.items[t->next++];
    if (key) *key = t->current->key;
    if (type) *type = t->current->type;
    if (flags) *flags = t->current->flags;
    for (size_t i = 0; i < t->keyCount; ++i)
        if (t->keys[i] == t->current->key) {
            t->keys[i] = 0;
            break;
        }
    return 1;
}

OSErr PI_CDECL getIntegerProc(PIReadDescriptor token, int32* value) {
    const DescriptorItem* item = current(readToken(token), typeInteger);
    if (!item || !value) return kDescriptorTypeMismatch;
    *value = item->integer;
    return noErr;
}

OSErr PI_CDECL getFloatProc(PIReadDescriptor token, real64* value) {
    const DescriptorItem* item = current(readToken(token), typeFloat);
    if (!item || !value) return kDescriptorTypeMismatch;
    *value = item->number;
    return noErr;
}

OSErr PI_CDECL getUnitFloatProc(PIReadDescriptor token, DescriptorUnitID* unit, real64* value) {
    const DescriptorItem* item = current(readToken(token), typeUnitFloat);
    if (!item || !value) return kDescriptorTypeMismatch;
    if (unit) *unit = item->code;
    *value = item->number;
    return noErr;
}

OSErr PI_CDECL getBooleanProc(PIReadDescriptor token, Boolean* value) {
    const DescriptorItem* item = current(readToken(token), typeBoolean);
    if (!item || !value) return kDescriptorTypeMismatch;
    *value = item->integer ? 1 : 0;
    return noErr;
}

OSErr handleOut(const DescriptorItem* item, Handle* value) {
    if (!item || !value) return kDescriptorTypeMismatch;
    DescriptorSuite* suite = suiteForCall();
    *value = suite ? suite->makeHandle(item->bytes) : nullptr;
    return *value ? noErr : memFullErr;
}

OSErr PI_CDECL getTextProc(PIReadDescriptor token, Handle* value) {
    return handleOut(current(readToken(token), typeText), value);
}

OSErr PI_CDECL getAliasProc(PIReadDescriptor token, Handle* value) {
    return handleOut(current(readToken(token), typeAlias), value);
}

OSErr PI_CDECL getEnumeratedProc(PIReadDescriptor token, DescriptorEnumID* value) {
    const DescriptorItem* item = current(readToken(token), typeEnumerated);
    if (!item || !value) return kDescriptorTypeMismatch;
    *value = item->value;
    return noErr;
}

OSErr PI_CDECL getClassProc(PIReadDescriptor token, DescriptorTypeID* value) {
    const DescriptorItem* item = current(readToken(token), typeClass);
    if (!item || !value) return kDescriptorTypeMismatch;
    *value = item->code;
    return noErr;
}

// References are not kept by this store.
OSErr PI_CDECL getSimpleReferenceProc(PIReadDescriptor token, PIDescriptorSimpleReference*) {
    current(readToken(token), 0);
    return errPlugInHostInsufficient;
}

OSErr PI_CDECL getObjectProc(PIReadDescriptor token, DescriptorTypeID* type, PIDescriptorHandle* value) {
    const DescriptorItem* item = current(readToken(token), typeObject);
    if (item && type) *type = item->code;
    return handleOut(item, value);
}

OSErr PI_CDECL getCountProc(PIReadDescriptor token, uint32* value) {
    const DescriptorItem* item = current(readToken(token), typeInteger);
    if (!item || !value) return kDescriptorTypeMismatch;
    *value = (uint32)item->integer;
    return noErr;
}

OSErr PI_CDECL getStringProc(PIReadDescriptor token, Str255* value) {
    const DescriptorItem* item = current(readToken(token), typeText);
    if (!item || !value) return kDescriptorTypeMismatch;
    size_t length = std::min<size_t>(item->bytes.size(), 255);
    (*value)[0] = (unsigned char)length;
    memcpy(*value + 1, item->bytes.data(), length);
    return noErr;
}

OSErr PI_CDECL getPinnedIntegerProc(PIReadDescriptor token, int32 min, int32 max, int32* value) {
    const DescriptorItem* item = current(readToken(token), typeInteger);
    if (!item || !value) return kDescriptorTypeMismatch;
    *value = item->integer;
    if (*value < min) {
        *value = min;
        return coercedParamErr;
    }
    if (*value > max) {
        *value = max;
        return coercedParamErr;
    }
    return noErr;
}

OSErr pinFloat(const real64* min, const real64* max, real64* value) {
    if (min && *value < *min) {
        *value = *min;
        return coercedParamErr;
    }
    if (max && *value > *max) {
        *value = *max;
        return coercedParamErr;
    }
    return noErr;
}

OSErr PI_CDECL getPinnedFloatProc(PIReadDescriptor token, const real64* min, const real64* max, real64* value) {
    const DescriptorItem* item = current(readToken(token), typeFloat);
    if (!item || !value) return kDescriptorTypeMismatch;
    *value = item->number;
    return pinFloat(min, max, value);
}

OSErr PI_CDECL getPinnedUnitFloatProc(PIReadDescriptor token, const real64* min, const real64* max,
                                      DescriptorUnitID* unit, real64* value) {
    const DescriptorItem* item = current(readToken(token), typeUnitFloat);
    if (!item || !value) return kDescriptorTypeMismatch;
    if (unit) *unit = item->code;
    *value = item->number;
    return pinFloat(min, max, value);
}

// ---- Write procedures ----

PIWriteDescriptor PI_CDECL openWriteProc() {
    DescriptorSuite* suite = suiteForCall();
    return suite ? reinterpret_cast<PIWriteDescriptor>(suite->openWrite()) : nullptr;
}

OSErr PI_CDECL closeWriteProc(PIWriteDescriptor token, PIDescriptorHandle* descriptor) {
    DescriptorSuite::WriteToken* t = nullptr;
    DescriptorSuite* suite = writeSuite(token, &t);
    return suite ? suite->closeWrite(t, descriptor) : paramErr;
}

OSErr put(PIWriteDescriptor token, const DescriptorItem& item) {
    DescriptorSuite::WriteToken* t = nullptr;
    if (!writeSuite(token, &t)) return paramErr;
    t->descriptor.put(item);
    return noErr;
}

DescriptorItem item(DescriptorKeyID key, DescriptorTypeID type, int32 flags = actionSimpleParameter) {
    DescriptorItem i;
    i.key = key;
    i.type = type;
    i.flags = flags;
    return i;
}

OSErr PI_CDECL putIntegerProc(PIWriteDescriptor token, DescriptorKeyID key, int32 value) {
    return put(token, DescriptorItem::integerItem(key, value));
}

OSErr PI_CDECL putFloatProc(PIWriteDescriptor token, DescriptorKeyID key, const real64* value) {
    if (!value) return paramErr;
    return put(token, DescriptorItem::floatItem(key, *value));
}

OSErr PI_CDECL putUnitFloatProc(PIWriteDescriptor token, DescriptorKeyID key, DescriptorUnitID unit,
                                const real64* value) {
    if (!value) return paramErr;
    DescriptorItem i = item(key, typeUnitFloat);
    i.code = unit;
    i.number = *value;
    return put(token, i);
}

OSErr PI_CDECL putBooleanProc(PIWriteDescriptor token, DescriptorKeyID key, Boolean value) {
    return put(token, DescriptorItem::booleanItem(key, value != 0));
}

// Only handles of the stand-in's own suite have a known size.
OSErr putBytes(PIWriteDescriptor token, DescriptorKeyID key, DescriptorTypeID type, Handle value) {
    if (!isHostHandle(value)) return paramErr;
    DescriptorItem i = item(key, type);
    i.bytes = handleBytes(value);
    return put(token, i);
}

OSErr PI_CDECL putTextProc(PIWriteDescriptor token, DescriptorKeyID key, Handle value) {
    return putBytes(token, key, typeText, value);
}

OSErr PI_CDECL putAliasProc(PIWriteDescriptor token, DescriptorKeyID key, Handle value) {
    return putBytes(token, key, typeAlias, value);
}

OSErr PI_CDECL putEnumeratedProc(PIWriteDescriptor token, DescriptorKeyID key, DescriptorTypeID type,
                                 DescriptorEnumID value) {
    DescriptorItem i = item(key, typeEnumerated, actionEnumeratedParameter);
    i.code = type;
    i.value = value;
    return put(token, i);
}

OSErr PI_CDECL putClassProc(PIWriteDescriptor token, DescriptorKeyID key, DescriptorTypeID value) {
    DescriptorItem i = item(key, typeClass);
    i.code = value;
    return put(token, i);
}

OSErr PI_CDECL putSimpleReferenceProc(PIWriteDescriptor, DescriptorKeyID, const PIDescriptorSimpleReference*) {
    return errPlugInHostInsufficient;
}

OSErr putObject(PIWriteDescriptor token, DescriptorKeyID key, DescriptorTypeID type, PIDescriptorHandle value,
                int32 flags) {
    Descriptor nested;
    if (!readDescriptorHandle(value, &nested)) return paramErr;
    DescriptorItem i = item(key, typeObject, flags);
    i.code = type;
    i.bytes = handleBytes(value);
    return put(token, i);
}

OSErr PI_CDECL putObjectProc(PIWriteDescriptor token, DescriptorKeyID key, DescriptorTypeID type,
                             PIDescriptorHandle value) {
    return putObject(token, key, type, value, actionObjectParameter);
}

OSErr PI_CDECL putCountProc(PIWriteDescriptor token, DescriptorKeyID key, uint32 count) {
    return put(token, DescriptorItem::integerItem(key, (int32)count));
}

OSErr PI_CDECL putStringProc(PIWriteDescriptor token, DescriptorKeyID key, ConstStr255Param value) {
    if (!value) return paramErr;
    return put(token, DescriptorItem::textItem(key, std::string(reinterpret_cast<const char*>(value + 1), value[0])));
}

OSErr PI_CDECL putScopedClassProc(PIWriteDescriptor token, DescriptorKeyID key, DescriptorTypeID value) {
    DescriptorItem i = item(key, typeClass, actionScopedParameter);
    i.code = value;
    return put(token, i);
}

OSErr PI_CDECL putScopedObjectProc(PIWriteDescriptor token, DescriptorKeyID key, DescriptorTypeID type,
                                   PIDescriptorHandle value) {
    return putObject(token, key, type, value, actionObjectParameter | actionScopedParameter);
}

}  // namespace

// ---- Items and their encoding ----

DescriptorItem DescriptorItem::integerItem(DescriptorKeyID key, int32 value) {
    DescriptorItem i = item(key, typeInteger);
    i.integer = value;
    return i;
}

DescriptorItem DescriptorItem::floatItem(DescriptorKeyID key, real64 value) {
    DescriptorItem i = item(key, typeFloat);
    i.number = value;
    return i;
}

DescriptorItem DescriptorItem::booleanItem(DescriptorKeyID key, bool value) {
    DescriptorItem i = item(key, typeBoolean);
    i.integer = value ? 1 : 0;
    return i;
}

DescriptorItem DescriptorItem::textItem(DescriptorKeyID key, const std::string& text) {
    DescriptorItem i = item(key, typeText);
    i.bytes = text;
    return i;
}

bool operator==(const DescriptorItem& a, const DescriptorItem& b) {
    // Doubles compare by their bits, so that a NaN equals itself and -0 differs from 0.
    return a.key == b.key && a.type == b.type && a.flags == b.flags && a.integer == b.integer &&
           memcmp(&a.number, &b.number, sizeof a.number) == 0 && a.code == b.code && a.value == b.value &&
           a.bytes == b.bytes;
}

const DescriptorItem* Descriptor::find(DescriptorKeyID key) const {
    for (const DescriptorItem& i : items)
        if (i.key == key) return &i;
    return nullptr;
}

void Descriptor::put(const DescriptorItem& item) {
    for (DescriptorItem& i : items)
        if (i.key == item.key) {
            i = item;
            return;
        }
    items.push_back(item);
}

bool Descriptor::operator==(const Descriptor& other) const { return items == other.items; }

// "WDSC", the item count, then per item key, type, flags, integer, the double's two halves,
// code, value, the byte count and the bytes; all 32-bit little-endian.
std::string encodeDescriptor(const Descriptor& descriptor) {
    std::string out(kMagic, sizeof kMagic);
    putUint32(&out, (uint32)descriptor.items.size());
    for (const DescriptorItem& i : descriptor.items) {
        uint64_t bits;
        memcpy(&bits, &i.number, sizeof bits);
        putUint32(&out, i.key);
        putUint32(&out, i.type);
        putUint32(&out, (uint32)i.flags);
        putUint32(&out, (uint32)i.integer);
        putUint32(&out, (uint32)bits);
        putUint32(&out, (uint32)(bits >> 32));
        putUint32(&out, i.code);
        putUint32(&out, i.value);
        putUint32(&out, (uint32)i.bytes.size());
        out += i.bytes;
    }
    return out;
}

bool decodeDescriptor(const std::string& bytes, Descriptor* descriptor) {
    const size_t kItemBytes = 36;
    if (bytes.size() < 8 || memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
    size_t at = 4;
    uint32 count;
    takeUint32(bytes, &at, &count);
    if (count > (bytes.size() - at) / kItemBytes) return false;
    Descriptor result;
    for (uint32 n = 0; n < count; ++n) {
        DescriptorItem i;
        uint32 flags, integer, low, high, length;
        if (!takeUint32(bytes, &at, &i.key) || !takeUint32(bytes, &at, &i.type) || !takeUint32(bytes, &at, &flags) ||
            !takeUint32(bytes, &at, &integer) || !takeUint32(bytes, &at, &low) || !takeUint32(bytes, &at, &high) ||
            !takeUint32(bytes, &at, &i.code) || !takeUint32(bytes, &at, &i.value) || !takeUint32(bytes, &at, &length))
            return false;
        if (length > bytes.size() - at) return false;
        i.flags = (int32)flags;
        i.integer = (int32)integer;
        uint64_t bits = ((uint64_t)high << 32) | low;
        memcpy(&i.number, &bits, sizeof bits);
        i.bytes.assign(bytes, at, length);
        at += length;
        result.items.push_back(i);
    }
    if (at != bytes.size()) return false;
    *descriptor = result;
    return true;
}

Handle newDescriptorHandle(const Descriptor& descriptor) {
    std::string bytes = encodeDescriptor(descriptor);
    Handle handle = newHostHandle((int32)bytes.size());
    if (handle) memcpy(*handle, bytes.data(), bytes.size());
    return handle;
}

bool readDescriptorHandle(Handle handle, Descriptor* descriptor) {
    return isHostHandle(handle) && decodeDescriptor(handleBytes(handle), descriptor);
}

// ---- The suite ----

DescriptorSuite::DescriptorSuite() {
    memset(&parameters_, 0, sizeof parameters_);
    parameters_.playInfo = plugInDialogDontDisplay;
    parameters_.recordInfo = plugInDialogNone;
    setVariant(DescriptorSuiteVariant::full);
    liveSuites().push_back(this);
}

DescriptorSuite::~DescriptorSuite() {
    releaseAll();
    auto& suites = liveSuites();
    suites.erase(std::remove(suites.begin(), suites.end(), this), suites.end());
}

PIDescriptorParameters* DescriptorSuite::parameters() { return offered_ ? &parameters_ : nullptr; }

void DescriptorSuite::setVariant(DescriptorSuiteVariant variant) {
    parameters_.descriptorParametersVersion = kCurrentDescriptorParametersVersion;
    parameters_.readDescriptorProcs = &readProcs_;
    parameters_.writeDescriptorProcs = &writeProcs_;
    offered_ = true;

    readProcs_.readDescriptorProcsVersion = kCurrentReadDescriptorProcsVersion;
    readProcs_.numReadDescriptorProcs = kCurrentReadDescriptorProcsCount;
    readProcs_.openReadDescriptorProc = openReadProc;
    readProcs_.closeReadDescriptorProc = closeReadProc;
    readProcs_.getKeyProc = getKeyProc;
    readProcs_.getIntegerProc = getIntegerProc;
    readProcs_.getFloatProc = getFloatProc;
    readProcs_.getUnitFloatProc = getUnitFloatProc;
    readProcs_.getBooleanProc = getBooleanProc;
    readProcs_.getTextProc = getTextProc;
    readProcs_.getAliasProc = getAliasProc;
    readProcs_.getEnumeratedProc = getEnumeratedProc;
    readProcs_.getClassProc = getClassProc;
    readProcs_.getSimpleReferenceProc = getSimpleReferenceProc;
    readProcs_.getObjectProc = getObjectProc;
    readProcs_.getCountProc = getCountProc;
    readProcs_.getStringProc = getStringProc;
    readProcs_.getPinnedIntegerProc = getPinnedIntegerProc;
    readProcs_.getPinnedFloatProc = getPinnedFloatProc;
    readProcs_.getPinnedUnitFloatProc = getPinnedUnitFloatProc;

    writeProcs_.writeDescriptorProcsVersion = kCurrentWriteDescriptorProcsVersion;
    writeProcs_.numWriteDescriptorProcs = kCurrentWriteDescriptorProcsCount;
    writeProcs_.openWriteDescriptorProc = openWriteProc;
    writeProcs_.closeWriteDescriptorProc = closeWriteProc;
    writeProcs_.putIntegerProc = putIntegerProc;
    writeProcs_.putFloatProc = putFloatProc;
    writeProcs_.putUnitFloatProc = putUnitFloatProc;
    writeProcs_.putBooleanProc = putBooleanProc;
    writeProcs_.putTextProc = putTextProc;
    writeProcs_.putAliasProc = putAliasProc;
    writeProcs_.putEnumeratedProc = putEnumeratedProc;
    writeProcs_.putClassProc = putClassProc;
    writeProcs_.putSimpleReferenceProc = putSimpleReferenceProc;
    writeProcs_.putObjectProc = putObjectProc;
    writeProcs_.putCountProc = putCountProc;
    writeProcs_.putStringProc = putStringProc;
    writeProcs_.putScopedClassProc = putScopedClassProc;
    writeProcs_.putScopedObjectProc = putScopedObjectProc;

    switch (variant) {
        case DescriptorSuiteVariant::full: break;
        case DescriptorSuiteVariant::noParameters: offered_ = false; break;
        case DescriptorSuiteVariant::parametersVersion1: parameters_.descriptorParametersVersion = 1; break;
        case DescriptorSuiteVariant::readProcs17: readProcs_.numReadDescriptorProcs = 17; break;
        case DescriptorSuiteVariant::nullReadProc: readProcs_.getPinnedUnitFloatProc = nullptr; break;
        case DescriptorSuiteVariant::writeProcs15: writeProcs_.numWriteDescriptorProcs = 15; break;
        case DescriptorSuiteVariant::countsZero:
            readProcs_.numReadDescriptorProcs = 0;
            writeProcs_.numWriteDescriptorProcs = 0;
            break;
        case DescriptorSuiteVariant::nullProcedures: {
            int16 readVersion = readProcs_.readDescriptorProcsVersion, readCount = readProcs_.numReadDescriptorProcs;
            int16 writeVersion = writeProcs_.writeDescriptorProcsVersion;
            int16 writeCount = writeProcs_.numWriteDescriptorProcs;
            memset(&readProcs_, 0, sizeof readProcs_);
            memset(&writeProcs_, 0, sizeof writeProcs_);
            readProcs_.readDescriptorProcsVersion = readVersion;
            readProcs_.numReadDescriptorProcs = readCount;
            writeProcs_.writeDescriptorProcsVersion = writeVersion;
            writeProcs_.numWriteDescriptorProcs = writeCount;
            break;
        }
    }
}

void DescriptorSuite::pruneHandles() {
    handles_.erase(std::remove_if(handles_.begin(), handles_.end(), [](Handle h) { return !isHostHandle(h); }),
                   handles_.end());
}

Handle DescriptorSuite::makeHandle(const std::string& bytes) {
    pruneHandles();
    Handle handle = newHostHandle((int32)bytes.size());
    if (!handle) return nullptr;
    memcpy(*handle, bytes.data(), bytes.size());
    handles_.push_back(handle);
    return handle;
}

bool DescriptorSuite::setPlayback(const Descriptor& descriptor, int16 playInfo) {
    if (isHostHandle(parameters_.descriptor)) disposeHostHandle(parameters_.descriptor);
    parameters_.descriptor = makeHandle(encodeDescriptor(descriptor));
    parameters_.playInfo = playInfo;
    return parameters_.descriptor != nullptr;
}

void DescriptorSuite::clearPlayback(int16 playInfo) {
    if (isHostHandle(parameters_.descriptor)) disposeHostHandle(parameters_.descriptor);
    parameters_.descriptor = nullptr;
    parameters_.playInfo = playInfo;
}

bool DescriptorSuite::keepRecorded() {
    Handle handle = parameters_.descriptor;
    if (!handle || handle != written_ || !isHostHandle(handle)) return false;
    Descriptor descriptor;
    bool ok = readDescriptorHandle(handle, &descriptor);
    disposeHostHandle(handle);
    parameters_.descriptor = nullptr;
    written_ = nullptr;
    if (!ok) return false;
    recorded_ = descriptor;
    hasRecorded_ = true;
    return true;
}

DescriptorSuite::ReadToken* DescriptorSuite::openRead(Handle descriptor, DescriptorKeyID* keys) {
    if (failOpenRead_ || !descriptor) return nullptr;
    ReadToken* token = new ReadToken();
    if (!readDescriptorHandle(descriptor, &token->descriptor)) {
        delete token;
        return nullptr;
    }
    token->keys = keys;
    if (keys)
        while (token->keyCount < kMaxKeys && keys[token->keyCount]) ++token->keyCount;
    readTokens_.push_back(token);
    return token;
}

OSErr DescriptorSuite::closeRead(ReadToken* token) {
    if (!token) return paramErr;
    OSErr result = token->error;
    std::vector<DescriptorKeyID> keys(token->keys, token->keys + token->keyCount);
    if (result == noErr)
        for (DescriptorKeyID key : keys)
            if (key) result = errMissingParameter;
    if (closeError_ != noErr) result = closeError_;
    keyArraysAtClose_.push_back(keys);
    readTokens_.erase(std::remove(readTokens_.begin(), readTokens_.end(), token), readTokens_.end());
    delete token;
    return result;
}

DescriptorSuite::ReadToken* DescriptorSuite::findRead(PIReadDescriptor token) {
    for (ReadToken* t : readTokens_)
        if (reinterpret_cast<PIReadDescriptor>(t) == token) return t;
    return nullptr;
}

DescriptorSuite::WriteToken* DescriptorSuite::openWrite() {
    WriteToken* token = new WriteToken();
    writeTokens_.push_back(token);
    return token;
}

OSErr DescriptorSuite::closeWrite(WriteToken* token, PIDescriptorHandle* descriptor) {
    writeTokens_.erase(std::remove(writeTokens_.begin(), writeTokens_.end(), token), writeTokens_.end());
    std::string bytes = encodeDescriptor(token->descriptor);
    delete token;
    if (!descriptor) return paramErr;
    *descriptor = makeHandle(bytes);
    if (!*descriptor) return memFullErr;
    written_ = *descriptor;
    return noErr;
}

DescriptorSuite::WriteToken* DescriptorSuite::findWrite(PIWriteDescriptor token) {
    for (WriteToken* t : writeTokens_)
        if (reinterpret_cast<PIWriteDescriptor>(t) == token) return t;
    return nullptr;
}

void DescriptorSuite::releaseAll() {
    for (ReadToken* t : readTokens_) delete t;
    readTokens_.clear();
    for (WriteToken* t : writeTokens_) delete t;
    writeTokens_.clear();
    pruneHandles();
    for (Handle h : handles_) disposeHostHandle(h);
    handles_.clear();
    parameters_.descriptor = nullptr;
    written_ = nullptr;
}

}  // namespace standin

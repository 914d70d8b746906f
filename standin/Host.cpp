#include "standin/Host.h"

#include <string.h>

#include <set>

#include "standin/DescriptorSuite.h"
#include "standin/HostMemory.h"
#include "standin/HostProfiles.h"
#include "standin/PluginLoader.h"

namespace standin {

namespace {

Host* currentHost = nullptr;

// The record as the newest interface declares it on 32-bit Windows (hosts of older generations
// allocate less), or the native declaration's size where pointers are wider.
const size_t kRecordBytes = sizeof(FilterRecord) > 488 ? sizeof(FilterRecord) : 488;

struct HostHandleBlock {
    char* data;  // first, so that the block's address is the Handle
    int32 size;
    int32 locks;
};

std::set<HostHandleBlock*>& liveHandleSet() {
    static std::set<HostHandleBlock*> handles;
    return handles;
}

Handle PI_CDECL handleNew(int32 size) { return newHostHandle(size); }
Handle PI_CDECL handleNewRefusingEmpty(int32 size) { return size == 0 ? nullptr : newHostHandle(size); }
void PI_CDECL handleDispose(Handle h) { disposeHostHandle(h); }
int32 PI_CDECL handleGetSize(Handle h) { return hostHandleSize(h); }
OSErr PI_CDECL handleSetSize(Handle h, int32 size) {
    if (!isHostHandle(h) || size < 0) return nilHandleErr;
    HostHandleBlock* block = reinterpret_cast<HostHandleBlock*>(h);
    char* data = static_cast<char*>(realloc(block->data, size ? (size_t)size : 1));
    if (!data) return memFullErr;
    if (size > block->size) memset(data + block->size, 0, (size_t)(size - block->size));
    block->data = data;
    block->size = size;
    return noErr;
}
Ptr PI_CDECL handleLock(Handle h, Boolean) {
    if (!isHostHandle(h)) return nullptr;
    HostHandleBlock* block = reinterpret_cast<HostHandleBlock*>(h);
    ++block->locks;
    return block->data;
}
void PI_CDECL handleUnlock(Handle h) {
    if (!isHostHandle(h)) return;
    HostHandleBlock* block = reinterpret_cast<HostHandleBlock*>(h);
    if (block->locks > 0) --block->locks;
}
void PI_CDECL handleRecoverSpace(int32) {}

OSErr PI_CDECL callAdvanceState() { return currentHost ? currentHost->advanceState() : paramErr; }
Boolean PI_CDECL callTestAbort() { return currentHost ? currentHost->testAbort() : 0; }
void PI_CDECL callProgress(int32 done, int32 total) {
    if (currentHost) currentHost->progress(done, total);
}
OSErr PI_CDECL callDisplayPixels(const PSPixelMap* source, const VRect* srcRect, int32 dstRow, int32 dstCol,
                                 void* context) {
    return currentHost ? currentHost->displayPixels(source, srcRect, dstRow, dstCol, context) : paramErr;
}

bool rectInside(const VRect& r, int64 width, int64 height) {
    return r.top >= 0 && r.left >= 0 && r.top <= r.bottom && r.left <= r.right && r.bottom <= height &&
           r.right <= width;
}

bool rectEmpty(const VRect& r) { return r.top >= r.bottom || r.left >= r.right; }

VRect wide(const Rect& r) { return VRect{r.top, r.left, r.bottom, r.right}; }

// A value of 32 bits in a 16-bit field: 0 when it does not fit, as for a host that has no 16-bit
// coordinates for a document beyond them.
int16 narrow16(int64 v) { return v >= -32768 && v <= 32767 ? (int16)v : 0; }

uint16 scaleComponent(uint16 value, uint16 full) {
    if (full == 65535) return value;
    return (uint16)(((uint32)value * full + 32767) / 65535);
}

// The colour as the record's foreColor and backColor hold it: 8 bits a component in the image's
// own mode (gray: the colour's luminance).
void filterColour(const PSRGBColor& c, int colourPlanes, FilterColor out) {
    uint8 r = (uint8)scaleComponent(c.red, 255), g = (uint8)scaleComponent(c.green, 255),
          b = (uint8)scaleComponent(c.blue, 255);
    memset(out, 0, sizeof(FilterColor));
    if (colourPlanes == 1) {
        out[0] = (uint8)((299 * r + 587 * g + 114 * b + 500) / 1000);
    } else {
        out[0] = r;
        out[1] = g;
        out[2] = b;
    }
}

// Photoshop's filterCase for the document and selection (0 for a host that does not set it).
int16 filterCaseFor(const Image& image, const HostConfig& config) {
    bool selection = !config.selection.empty();
    if (config.isFloating) return 3;            // floating selection
    if (image.alpha) return selection ? 5 : 4;  // editable transparency
    return selection ? 2 : 1;                   // flat image
}

// A host process has one kind: natively, where several stand-in hosts share the linked
// plug-in, the module entry is simulated for the host whose call is about to be made.
void enterModuleAs(Host* host) { simulateModuleEntry(host->profile().executableName); }

// Most continue calls a host makes in one run before it gives up on a plug-in that never
// empties its request.
const int kMaxContinueCalls = 100000;

}  // namespace

Handle newHostHandle(int32 size) {
    if (size < 0 || hostAllocationFails()) return nullptr;
    HostHandleBlock* block = static_cast<HostHandleBlock*>(calloc(1, sizeof(HostHandleBlock)));
    if (!block) return nullptr;
    block->data = static_cast<char*>(calloc(1, size ? (size_t)size : 1));
    if (!block->data) {
        free(block);
        return nullptr;
    }
    block->size = size;
    liveHandleSet().insert(block);
    return reinterpret_cast<Handle>(block);
}

bool isHostHandle(Handle handle) {
    return handle && liveHandleSet().count(reinterpret_cast<HostHandleBlock*>(handle)) != 0;
}

void disposeHostHandle(Handle handle) {
    if (!isHostHandle(handle)) return;
    HostHandleBlock* block = reinterpret_cast<HostHandleBlock*>(handle);
    liveHandleSet().erase(block);
    free(block->data);
    free(block);
}

int32 hostHandleSize(Handle handle) {
    return isHostHandle(handle) ? reinterpret_cast<HostHandleBlock*>(handle)->size : 0;
}

int liveHostHandleCount() { return (int)liveHandleSet().size(); }

int32 hostHandleLocks(Handle handle) {
    return isHostHandle(handle) ? reinterpret_cast<HostHandleBlock*>(handle)->locks : 0;
}

Host* Host::current() { return currentHost; }

ModuleControl moduleControlFor(const std::string& path) {
    struct Loaded {
        LoadedPlugin plugin;
        ~Loaded() { unloadPlugin(&plugin); }
    };
    std::shared_ptr<Loaded> loaded = std::make_shared<Loaded>();
    ModuleControl control;
    control.load = [loaded, path]() -> PluginEntryProc {
        unloadPlugin(&loaded->plugin);
        std::string error;
        if (!loadPlugin(path, &loaded->plugin, &error)) return nullptr;
        return loaded->plugin.entry;
    };
    control.unload = [loaded]() {
        unloadPlugin(&loaded->plugin);
        simulateModuleExit();
    };
    return control;
}

const HostProfile& Host::profile() const {
    return config_.profile ? *config_.profile : *hostProfileForKind(config_.hostKind);
}

ActiveHost::ActiveHost(Host& host) : previous_(currentHost) {
    currentHost = &host;
    enterModuleAs(&host);
}
ActiveHost::~ActiveHost() { currentHost = previous_; }

Host::Host(PluginEntryProc entry, Image image, HostConfig config)
    : entry_(entry), image_(std::move(image)), config_(std::move(config)) {
    record_ = static_cast<FilterRecord*>(calloc(1, kRecordBytes));
    memset(&big_, 0, sizeof big_);
    platform_.hwnd = 0;
    memset(&handleProcs_, 0, sizeof handleProcs_);
    refreshRecord();
}

Host::~Host() {
    releaseBuffers();
    releasePluginMemory();
    free(record_);
}

int Host::liveHandles() const { return liveHostHandleCount(); }

void Host::enableScripting() {
    if (!scripting_) scripting_.reset(new DescriptorSuite());
    refreshRecord();
}

void Host::refreshRecord() {
    FilterRecord* r = record_;
    const HostProfile& profile = this->profile();
    r->serialNumber = 0;
    r->abortProc = callTestAbort;
    r->progressProc = callProgress;
    r->imageSize = Point{narrow16(image_.height), narrow16(image_.width)};
    bool behind = image_.alpha && config_.transparency == TransparencyLayout::behindPlanes;
    r->planes = (int16)(behind ? image_.colourPlanes : image_.planes());
    const VRect filter = !config_.useFilterRect     ? VRect{0, 0, image_.height, image_.width}
                         : config_.useBigFilterRect ? config_.bigFilterRect
                                                    : wide(config_.filterRect);
    const bool filterFits = narrow16(filter.top) == filter.top && narrow16(filter.left) == filter.left &&
                            narrow16(filter.bottom) == filter.bottom && narrow16(filter.right) == filter.right;
    r->filterRect = filterFits ? Rect{(int16)filter.top, (int16)filter.left, (int16)filter.bottom, (int16)filter.right}
                               : Rect{0, 0, 0, 0};
    r->foreground = PSRGBColor{scaleComponent(config_.foreground.red, profile.colourMax),
                               scaleComponent(config_.foreground.green, profile.colourMax),
                               scaleComponent(config_.foreground.blue, profile.colourMax)};
    r->background = PSRGBColor{scaleComponent(config_.background.red, profile.colourMax),
                               scaleComponent(config_.background.green, profile.colourMax),
                               scaleComponent(config_.background.blue, profile.colourMax)};
    filterColour(config_.foreground, image_.colourPlanes, r->foreColor);
    filterColour(config_.background, image_.colourPlanes, r->backColor);
    const int32 memory = 256 * 1024 * 1024;
    r->maxSpace = profile.maxSpace == MaxSpace::kilobytes ? memory / 1024
                  : profile.maxSpace == MaxSpace::fixed   ? profile.maxSpaceBytes
                                                          : memory;
    if (config_.maxSpace > 0) r->maxSpace = config_.maxSpace;
    r->bufferSpace = 0;
    r->inRect = r->outRect = r->maskRect = Rect{0, 0, 0, 0};
    r->inLoPlane = r->inHiPlane = r->outLoPlane = r->outHiPlane = 0;
    r->inData = r->outData = r->maskData = nullptr;
    r->inRowBytes = r->outRowBytes = r->maskRowBytes = 0;
    r->isFloating = config_.isFloating ? 1 : 0;
    r->haveMask = config_.selection.empty() || !profile.reportsMask ? 0 : 1;
    r->hostSig = profile.hostSig;
    r->imageMode = image_.imageMode();
    r->imageHRes = r->imageVRes = 72 << 16;
    if (config_.overrideWholeSize)
        r->wholeSize = config_.wholeSize;
    else if (profile.hostKind != 8)  // Premiere leaves wholeSize unset
        r->wholeSize = r->imageSize;
    // The 32-bit coordinates, which the plug-in announces it uses at each run.
    memset(&big_, 0, sizeof big_);
    big_.imageSize32 = VPoint{image_.height, image_.width};
    big_.filterRect32 = filter;
    big_.wholeSize32 = config_.overrideWholeSize ? VPoint{config_.wholeSize.v, config_.wholeSize.h}
                       : profile.hostKind != 8   ? big_.imageSize32
                                                 : VPoint{0, 0};
    r->bigDocumentData = offersBigDocument() ? &big_ : nullptr;
    platform_.hwnd = profile.ownerWindow ? config_.hostWindow : 0;
    r->platformData = &platform_;
    r->displayPixels = config_.offerDisplayPixels ? callDisplayPixels : nullptr;
    r->advanceState = config_.offerAdvanceState ? callAdvanceState : nullptr;
    r->filterCase = profile.setsFilterCase ? filterCaseFor(image_, config_) : 0;
    // Tiles of 256 pixels a side; a host that keeps them unsigned hands over 65535, which reads -1.
    int16 tile = profile.negativeTileSizes ? (int16)-1 : (int16)256;
    r->inTileWidth = r->inTileHeight = r->absTileWidth = r->absTileHeight = tile;
    r->outTileWidth = r->outTileHeight = r->maskTileWidth = r->maskTileHeight = tile;

    memset(&handleProcs_, 0, sizeof handleProcs_);
    handleProcs_.handleProcsVersion = kCurrentHandleProcsVersion;
    handleProcs_.numHandleProcs = kCurrentHandleProcsCount;
    handleProcs_.newProc = profile.refusesEmptyHandles ? handleNewRefusingEmpty : handleNew;
    handleProcs_.disposeProc = handleDispose;
    handleProcs_.getSizeProc = handleGetSize;
    handleProcs_.setSizeProc = handleSetSize;
    handleProcs_.lockProc = handleLock;
    handleProcs_.unlockProc = handleUnlock;
    handleProcs_.recoverSpaceProc = handleRecoverSpace;
    handleProcs_.disposeRegularHandleProc = handleDispose;
    switch (config_.handleSuite) {
        case HandleSuiteKind::full: break;
        case HandleSuiteKind::none: break;
        case HandleSuiteKind::version2: handleProcs_.handleProcsVersion = 2; break;
        case HandleSuiteKind::sixProcs: handleProcs_.numHandleProcs = 6; break;
        case HandleSuiteKind::noSetSize: handleProcs_.setSizeProc = nullptr; break;
    }
    if (profile.handleSuite == SuiteOffer::versionZero)
        handleProcs_.handleProcsVersion = handleProcs_.numHandleProcs = 0;
    if (profile.handleSuite == SuiteOffer::nullProcedures) {
        int16 version = handleProcs_.handleProcsVersion, count = handleProcs_.numHandleProcs;
        memset(&handleProcs_, 0, sizeof handleProcs_);
        handleProcs_.handleProcsVersion = version;
        handleProcs_.numHandleProcs = count;
    }
    bool noSuite = config_.handleSuite == HandleSuiteKind::none || profile.handleSuite == SuiteOffer::absent;
    r->handleProcs = noSuite ? nullptr : &handleProcs_;

    r->supportsPadding = 1;
    r->inputRate = r->maskRate = 0x10000;
    r->inLayerPlanes = (int16)(image_.alpha ? image_.colourPlanes : 0);
    r->inTransparencyMask = (int16)(image_.alpha ? 1 : 0);
    r->inNonLayerPlanes = (int16)(image_.alpha ? 0 : image_.colourPlanes);
    r->outLayerPlanes = profile.outPlaneFields ? r->inLayerPlanes : 0;
    r->outTransparencyMask = profile.outPlaneFields ? r->inTransparencyMask : 0;
    r->outNonLayerPlanes = profile.outPlaneFields ? r->inNonLayerPlanes : 0;
    refreshScripting();
    r->depth = image_.bytesPerSample * 8;
}

// The descriptor suite as the profile offers it, once scripting is enabled.
void Host::refreshScripting() {
    const HostProfile& profile = this->profile();
    if (scripting_ && profile.descriptorSuite == SuiteOffer::versionZero)
        scripting_->setVariant(DescriptorSuiteVariant::countsZero);
    if (scripting_ && profile.descriptorSuite == SuiteOffer::nullProcedures)
        scripting_->setVariant(DescriptorSuiteVariant::nullProcedures);
    record_->descriptorParameters = scripting_ && profile.descriptorSuite != SuiteOffer::absent
                                        ? scripting_->parameters()
                                        : nullptr;
}

int16 Host::call(int16 selector) { return invoke(selector, record_); }

int16 Host::about() {
    AboutRecord about;
    memset(&about, 0, sizeof about);
    platform_.hwnd = profile().ownerWindow ? config_.hostWindow : 0;
    about.platformData = &platform_;
    return invoke(filterSelectorAbout, &about);
}

int16 Host::invoke(int16 selector, void* block) {
    // A host that unloaded the module after the last run loads it again for this one.
    if (!entry_ && module_.load) entry_ = module_.load();
    ActiveHost scope(*this);
    int16 result = 0;
    if (entry_)
        entry_(selector, block, &dataSlot_, &result);
    else
        result = paramErr;
    // A slot kept in a 32-bit variable loses the top half of what the plug-in stored.
    if (profile().dataSlot == Keeping::low32Bits) dataSlot_ = (intptr_t)(int32)(uint32)(uintptr_t)dataSlot_;
    log_.calls.push_back({selector, result});
    return result;
}

int16 Host::run(bool parametersSelector) {
    const HostProfile& profile = this->profile();
    refreshRecord();
    before_ = Image();
    committed_ = false;
    streamedRows_ = 0;
    int16 first = noErr;
    // One selector: false when the run stops here.
    auto step = [&](int16 selector) {
        int16 result = call(selector);
        if (first == noErr) first = result;
        return result == noErr || profile.ignoresErrors;
    };
    bool going = true;
    if (parametersSelector || profile.parametersEveryRun) {
        if (!profile.imageModeAtParameters) record_->imageMode = 0;
        going = step(filterSelectorParameters);
        record_->imageMode = image_.imageMode();
    }
    if (going) going = step(filterSelectorPrepare);
    if (going) going = step(filterSelectorStart);
    for (int calls = 0; going && calls < kMaxContinueCalls && !requestEmpty(); ++calls) {
        going = step(filterSelectorContinue);
        if (!going) break;
        // A host that ignores errors applies whatever the plug-in left in outData.
        if (!commitOutput()) {
            if (first == noErr) first = paramErr;
            going = false;
        }
    }
    // The rest of a streamed document's rows, as they were.
    if (going && first == noErr && config_.streamRow && !streamRowsUpTo(image_.height)) first = paramErr;
    if (going && profile.callsFinish) step(filterSelectorFinish);
    // A host keeps the descriptor handed back at finish as the recorded action.
    if (scripting_) scripting_->keepRecorded();
    releaseBuffers();
    if (first != noErr && committed_ && !profile.ignoresErrors && !config_.streamRow && !config_.documentViews)
        image_ = std::move(before_);
    before_ = Image();
    keepBetweenRuns();
    return first;
}

// What the host keeps of the plug-in's for the next run, and the module's unload.
void Host::keepBetweenRuns() {
    const HostProfile& profile = this->profile();
    switch (profile.dataSlot) {
        case Keeping::kept:
        case Keeping::low32Bits: break;
        case Keeping::dropped: dataSlot_ = 0; break;
        case Keeping::byteCopy: {
            // The block the slot points to, when the host can tell its size; else the slot's own bytes.
            size_t size = dataSlot_ ? globalBlockSize(reinterpret_cast<void*>(dataSlot_)) : 0;
            if (size == 0) break;
            std::vector<uint8_t> copy(size);
            memcpy(copy.data(), reinterpret_cast<void*>(dataSlot_), size);
            slotCopy_.swap(copy);
            dataSlot_ = reinterpret_cast<intptr_t>(slotCopy_.data());
            break;
        }
    }
    Handle parameters = record_->parameters;
    auto release = [](Handle h) {
        if (isHostHandle(h))
            disposeHostHandle(h);
        else
            releasePseudoHandle(h);
    };
    if (parameters && profile.parameters == Keeping::dropped) {
        release(parameters);
        record_->parameters = nullptr;
    } else if (parameters && profile.parameters == Keeping::byteCopy) {
        // The data behind the handle, as long as the host can tell, in a new handle of its own.
        int32 size = isHostHandle(parameters) ? hostHandleSize(parameters) : (int32)globalBlockSize(*parameters);
        Handle copy = size > 0 ? newHostHandle(size) : nullptr;
        if (copy) memcpy(*copy, *parameters, (size_t)size);
        release(parameters);
        record_->parameters = copy;
    }
    if (profile.unloadsAfterRun && entry_) {
        if (module_.unload) {
            module_.unload();
            entry_ = nullptr;
        } else {
            simulateModuleExit();
        }
    }
}

bool Host::offersBigDocument() const {
    switch (profile().bigDocuments) {
        case BigDocuments::offered: return true;
        case BigDocuments::beyond16Bits: return image_.width > 32767 || image_.height > 32767;
        case BigDocuments::absent: break;
    }
    return false;
}

bool Host::wideRequest() const { return record_->bigDocumentData && big_.PluginUsing32BitCoordinates; }

VRect Host::requested(const Rect& narrow, const VRect& wideRect) const {
    return wideRequest() ? wideRect : wide(narrow);
}

bool Host::requestEmpty() const {
    const FilterRecord* r = record_;
    return rectEmpty(requested(r->inRect, big_.inRect32)) && rectEmpty(requested(r->outRect, big_.outRect32)) &&
           rectEmpty(requested(r->maskRect, big_.maskRect32));
}

OSErr Host::advanceState() {
    ++log_.advanceStateCalls;
    FilterRecord* r = record_;
    const VRect in = requested(r->inRect, big_.inRect32), out = requested(r->outRect, big_.outRect32),
                mask = requested(r->maskRect, big_.maskRect32);
    log_.inRequests.push_back(r->inRect);
    log_.inRequests32.push_back(in);
    // The output of the request before goes into the document, as the new one replaces it.
    bool committed = commitOutput();
    releaseBuffers();
    if (!committed) return paramErr;
    int bps = image_.bytesPerSample;
    int planes = image_.planes();
    if (!rectInside(in, image_.width, image_.height) || !rectInside(out, image_.width, image_.height) ||
        !rectInside(mask, image_.width, image_.height))
        return kRequestOutsideImage;
    if (r->inLoPlane < 0 || r->inHiPlane >= planes || r->outLoPlane < 0 || r->outHiPlane >= planes)
        return kRequestOutsideImage;
    // A streamed document's rows that went out can't be asked for again.
    if (config_.streamRow &&
        ((!rectEmpty(in) && in.top < streamedRows_) || (!rectEmpty(out) && out.top < streamedRows_)))
        return kRequestOutsideImage;
    // Each buffer of the request is one allocation of the host's; when one can't be had, nothing
    // is delivered.
    int buffers = (rectEmpty(in) ? 0 : 1) + (rectEmpty(out) ? 0 : 1) +
                  (config_.selection.empty() || rectEmpty(mask) ? 0 : 1);
    for (int i = 0; i < buffers; ++i)
        if (hostAllocationFails()) return memFullErr;

    const bool streamed = (bool)config_.streamRow;
    if (streamed && blankRow_.empty()) {
        Image row = blankImage(image_.width, 1, image_.colourPlanes, image_.alpha, image_.bytesPerSample);
        blankRow_.assign(row.pixels.begin(), row.pixels.end());
    }
    // The first byte of the document's row `row` at column `column`.
    auto documentAt = [&](int64 row, int64 column) -> const uint8_t* {
        const uint8_t* base = streamed ? blankRow_.data() : image_.pixels.data() + (size_t)row * image_.rowBytes();
        return base + (size_t)column * image_.pixelBytes();
    };
    // `view`, when given, tells whether the buffer is the document itself.
    auto deliver = [&](const VRect& rect, int lo, int hi, std::vector<uint8_t>& buffer, int32* rowBytes,
                       bool* view) -> void* {
        int count = hi - lo + 1;
        if (view) *view = false;
        if (rectEmpty(rect) || count <= 0) {
            *rowBytes = 0;
            return nullptr;
        }
        if (config_.documentViews && !streamed && count == planes && config_.rowPadding == 0) {
            if (view) *view = true;
            *rowBytes = (int32)image_.rowBytes();
            return image_.pixels.data() + (size_t)rect.top * image_.rowBytes() +
                   (size_t)rect.left * image_.pixelBytes();
        }
        int64 width = (int64)rect.right - rect.left;
        *rowBytes = (int32)(width * count * bps + config_.rowPadding);
        buffer.assign((size_t)*rowBytes * (size_t)((int64)rect.bottom - rect.top), 0);
        for (int64 row = rect.top; row < rect.bottom; ++row) {
            uint8_t* d = buffer.data() + (size_t)(row - rect.top) * *rowBytes;
            if (count == planes) {  // every plane: the row's pixels lie as in the document
                memcpy(d, documentAt(row, rect.left), (size_t)width * image_.pixelBytes());
                continue;
            }
            for (int64 col = rect.left; col < rect.right; ++col) {
                memcpy(d, documentAt(row, col) + (size_t)lo * bps, (size_t)count * bps);
                d += count * bps;
            }
        }
        return buffer.data();
    };
    r->inData = deliver(in, r->inLoPlane, r->inHiPlane, inBuffer_, &r->inRowBytes, nullptr);
    r->inColumnBytes = (r->inHiPlane - r->inLoPlane + 1) * bps;
    r->inPlaneBytes = bps;
    r->outData = deliver(out, r->outLoPlane, r->outHiPlane, outBuffer_, &r->outRowBytes, &outIsView_);
    r->outColumnBytes = (r->outHiPlane - r->outLoPlane + 1) * bps;
    r->outPlaneBytes = bps;
    switch (profile().columnBytes) {
        case ColumnBytes::exact: break;
        case ColumnBytes::zero: r->inColumnBytes = r->outColumnBytes = 0; break;
        case ColumnBytes::withoutAlpha:
            // The transparency plane left out of the output's stride when it is interleaved.
            if (image_.alpha && r->outHiPlane == planes - 1 && r->outHiPlane > r->outLoPlane) r->outColumnBytes -= bps;
            break;
    }
    deliveredOut_ = r->outData ? out : VRect{0, 0, 0, 0};
    deliveredOutLo_ = r->outLoPlane;
    deliveredOutHi_ = r->outHiPlane;

    if (!config_.selection.empty() && !rectEmpty(mask)) {
        int64 width = (int64)mask.right - mask.left;
        r->maskRowBytes = (int32)(width + config_.rowPadding);
        maskBuffer_.assign((size_t)r->maskRowBytes * (size_t)((int64)mask.bottom - mask.top), 0);
        for (int64 row = mask.top; row < mask.bottom; ++row)
            memcpy(maskBuffer_.data() + (size_t)(row - mask.top) * r->maskRowBytes,
                   config_.selection.data() + (size_t)row * image_.width + mask.left, (size_t)width);
        r->maskData = maskBuffer_.data();
    }
    int64 bytes = (int64)inBuffer_.size() + (int64)outBuffer_.size() + (int64)maskBuffer_.size();
    if (bytes > log_.peakBufferBytes) log_.peakBufferBytes = bytes;
    return noErr;
}

bool Host::streamRowsUpTo(int64 end) {
    if (end > image_.height) end = image_.height;
    if (streamedRows_ >= end) return true;
    if (blankRow_.empty()) {
        Image row = blankImage(image_.width, 1, image_.colourPlanes, image_.alpha, image_.bytesPerSample);
        blankRow_.assign(row.pixels.begin(), row.pixels.end());
    }
    for (; streamedRows_ < end; ++streamedRows_)
        if (!config_.streamRow(streamedRows_, blankRow_.data())) return false;
    return true;
}

bool Host::commitOutput() {
    if (outIsView_) {  // written in place
        deliveredOut_ = VRect{0, 0, 0, 0};
        outIsView_ = false;
        return true;
    }
    if (rectEmpty(deliveredOut_) || outBuffer_.empty()) return true;
    const VRect out = deliveredOut_;
    deliveredOut_ = VRect{0, 0, 0, 0};
    int bps = image_.bytesPerSample;
    int count = deliveredOutHi_ - deliveredOutLo_ + 1;
    int64 width = (int64)out.right - out.left;
    size_t rowBytes = (size_t)(width * count * bps + config_.rowPadding);
    const bool streamed = (bool)config_.streamRow;
    if (!committed_ && !streamed && !config_.documentViews) before_ = image_;
    committed_ = true;
    // A streamed document: the rows above this output are done; each of its rows goes out with
    // the output over the columns it covers.
    std::vector<uint8_t> line;
    if (streamed) {
        if (!streamRowsUpTo(out.top)) return false;
        line = blankRow_;
    }
    for (int64 row = out.top; row < out.bottom; ++row) {
        const uint8_t* s = outBuffer_.data() + (size_t)(row - out.top) * rowBytes;
        uint8_t* documentRow = streamed ? line.data() : image_.pixels.data() + (size_t)row * image_.rowBytes();
        if (count == image_.planes()) {
            memcpy(documentRow + (size_t)out.left * image_.pixelBytes(), s, (size_t)width * image_.pixelBytes());
        } else {
            for (int64 col = out.left; col < out.right; ++col) {
                memcpy(documentRow + (size_t)col * image_.pixelBytes() + (size_t)deliveredOutLo_ * bps, s,
                       (size_t)count * bps);
                s += count * bps;
            }
        }
        if (streamed) {
            if (!config_.streamRow(row, line.data())) return false;
            streamedRows_ = row + 1;
            memcpy(line.data(), blankRow_.data(), line.size());
        }
    }
    return true;
}

void Host::releaseBuffers() {
    inBuffer_.clear();
    inBuffer_.shrink_to_fit();
    outBuffer_.clear();
    outBuffer_.shrink_to_fit();
    maskBuffer_.clear();
    maskBuffer_.shrink_to_fit();
    record_->inData = record_->outData = record_->maskData = nullptr;
    deliveredOut_ = VRect{0, 0, 0, 0};
    outIsView_ = false;
}

Boolean Host::testAbort() {
    ++log_.abortPolls;
    return config_.abort && config_.abort() ? 1 : 0;
}

void Host::progress(int32 done, int32 total) {
    log_.progress.push_back({done, total});
    if (config_.progress) config_.progress(done, total);
}

OSErr Host::displayPixels(const PSPixelMap* source, const VRect* srcRect, int32 dstRow, int32 dstCol, void* context) {
    HostLog::Display d;
    memset(&d.map, 0, sizeof d.map);
    memcpy(&d.map, source, offsetof(PSPixelMap, pixelOverlays));
    d.source = *srcRect;
    // A host that draws from the pixel map's corner whatever the source rectangle's offset.
    VRect drawn = *srcRect;
    if (profile().displayIgnoresOffset) {
        drawn = VRect{source->bounds.top, source->bounds.left, source->bounds.top + (srcRect->bottom - srcRect->top),
                      source->bounds.left + (srcRect->right - srcRect->left)};
        d.source = drawn;
        srcRect = &drawn;
    }
    d.row = dstRow;
    d.column = dstCol;
    d.hasMask = source->version >= 1 && source->masks;
    if (d.hasMask) d.mask = *source->masks;
    size_t rows = (size_t)(source->bounds.bottom - source->bounds.top);
    if (source->baseAddr && source->rowBytes > 0) {
        const uint8_t* base = static_cast<const uint8_t*>(source->baseAddr);
        d.pixels.assign(base, base + rows * (size_t)source->rowBytes);
    }
    log_.displays.push_back(d);
    if (config_.draw) config_.draw(source, srcRect, dstRow, dstCol, context);
    return noErr;
}

void Host::releasePluginMemory() {
    // The host owns what the plug-in leaves in the data slot and in `parameters`.
    if (dataSlot_) {
        Handle slot = reinterpret_cast<Handle>(dataSlot_);
        if (isHostHandle(slot))
            disposeHostHandle(slot);
        else if (profile().hostKind == 1)
            releasePseudoHandle(slot);
        dataSlot_ = 0;
    }
    if (record_->parameters) {
        if (isHostHandle(record_->parameters))
            disposeHostHandle(record_->parameters);
        else
            releasePseudoHandle(record_->parameters);
        record_->parameters = nullptr;
    }
    if (scripting_) scripting_->releaseAll();
}

}  // namespace standin

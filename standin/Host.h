// The stand-in host: holds an image, fills a FilterRecord as a host does, delivers buffers
// through advanceState, keeps the data slot and `parameters` across runs, offers a handle suite,
// and drives the selector sequence. Tests and the command-line program are built on it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hostapi/HostApi.h"
#include "standin/HostProfiles.h"
#include "standin/Image.h"

namespace standin {

class DescriptorSuite;

// Which handle suite the record offers.
enum class HandleSuiteKind {
    full,       // version 1, 8 procedures
    none,       // handleProcs null
    version2,   // handleProcsVersion 2
    sixProcs,   // numHandleProcs 6
    noSetSize,  // setSizeProc null
};

// How a transparency plane is announced: within `planes` (planes 2 or 4) or behind them
// (planes 1 or 3 with inTransparencyMask set, fetched by raising inHiPlane).
enum class TransparencyLayout { inPlanes, behindPlanes };

struct HostConfig {
    int hostKind = 0;  // natively, the module entry is simulated with the profile's file name before every call
    // The host to imitate (null: the first profile of hostKind, an original host kind). Its hostKind must
    // be the one above.
    const HostProfile* profile = nullptr;
    PSRGBColor foreground = {0, 0, 0};
    PSRGBColor background = {65535, 65535, 65535};
    bool useFilterRect = false;  // false: the whole image
    Rect filterRect = {0, 0, 0, 0};
    // A filter rectangle of 32 bits, in the place of filterRect (with useFilterRect).
    bool useBigFilterRect = false;
    VRect bigFilterRect = {0, 0, 0, 0};
    // A document too large to hold: its Image has no pixels, every pixel starts as blankImage
    // has it, and each row of the result goes out through streamRow, in order, once no request
    // can change it any more (rows outside the filter rectangle as they started). The plug-in
    // must then ask for its rows from the top down. False from streamRow stops the run.
    std::function<bool(int64 row, const uint8_t* samples)> streamRow;
    std::vector<uint8_t> selection;  // width x height mask bytes; empty: no mask
    bool isFloating = false;
    TransparencyLayout transparency = TransparencyLayout::inPlanes;
    bool offerAdvanceState = true;
    bool offerDisplayPixels = true;
    HandleSuiteKind handleSuite = HandleSuiteKind::full;
    int rowPadding = 0;  // extra bytes behind every delivered row
    // A request over every plane of a held document, without padding, gets views of the document
    // instead of copies: the plug-in reads and writes the document in place, and the input and
    // output of one request are the same bytes. A run that fails then leaves the document as the
    // plug-in left it, for a caller that drops it; the log's peak counts no view.
    bool documentViews = false;
    int32 maxSpace = 0;  // > 0: the record's maxSpace, whatever the profile states
    bool overrideWholeSize = false;
    Point wholeSize = {0, 0};                    // After Effects proxies: the whole image's size as the host states it
    intptr_t hostWindow = 0;                     // platformData.hwnd
    std::function<bool()> abort;                 // polled by abortProc; null: never abort
    std::function<void(int32, int32)> progress;  // observes progressProc
    // Draws a pixel map; null: only record it.
    std::function<void(const PSPixelMap*, const VRect*, int32, int32, void*)> draw;
};

// What the plug-in did, for tests.
struct HostLog {
    std::vector<std::pair<int16, int16>> calls;  // (selector, result)
    std::vector<std::pair<int32, int32>> progress;
    int abortPolls = 0;
    int advanceStateCalls = 0;
    std::vector<Rect> inRequests;     // inRect of every advanceState call
    std::vector<VRect> inRequests32;  // the input rectangle of every call as the host read it: inRect32 when the
                                      // plug-in uses the 32-bit coordinates, else inRect
    int64 peakBufferBytes = 0;        // the most bytes of input, output and mask buffers out at once
    struct Display {
        PSPixelMap map;
        VRect source;
        int32 row, column;
        bool hasMask;
        PSPixelMask mask;
        std::vector<uint8_t> pixels;  // rowBytes x (bounds.bottom - bounds.top) bytes from baseAddr
    };
    std::vector<Display> displays;
    void clear() { *this = HostLog(); }
};

// The error advanceState reports for a request that does not fit the image.
const OSErr kRequestOutsideImage = paramErr;

// How a host that unloads the module after each run loads it again: `load` gives the entry point
// of a freshly loaded module (null when it can't be loaded), `unload` lets it go.
struct ModuleControl {
    std::function<PluginEntryProc()> load;
    std::function<void()> unload;
};
// The module at `path` as loadPlugin loads it; natively the linked core, its unload simulated.
ModuleControl moduleControlFor(const std::string& path);

class Host {
   public:
    Host(PluginEntryProc entry, Image image, HostConfig config);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // One call of the entry point; the record is refreshed from the configuration first.
    // Without an entry point (a module that did not load) nothing is called: paramErr.
    int16 call(int16 selector);
    int16 about();
    // A whole run: [parameters], prepare, start, continue while the request is not empty,
    // finish, as the profile has them (the parameters selector on every run, no finish). Stops
    // at the first error (the image then stays as it was) unless the profile ignores errors;
    // gives the first error. Afterwards the data slot and `parameters` are kept, copied or
    // dropped as the profile says, and the module is unloaded when the profile does so.
    int16 run(bool parametersSelector);

    const HostProfile& profile() const;
    // For hosts that unload the module after each run: how to load it again. Without it such a
    // host can't unload a module it did not load (natively the unload is simulated).
    void setModuleControl(ModuleControl control) { module_ = std::move(control); }
    bool moduleLoaded() const { return entry_ != nullptr; }

    FilterRecord* record() { return record_; }
    Image& image() { return image_; }
    HostConfig& config() { return config_; }
    HostLog& log() { return log_; }
    intptr_t dataSlot() const { return dataSlot_; }
    DescriptorSuite* scripting() { return scripting_.get(); }
    void enableScripting();  // creates the descriptor suite the record then offers

    // The handle suite's own bookkeeping, for tests.
    int liveHandles() const;

    // Callbacks reach the host of the call in progress through this.
    static Host* current();

    // Host side of the callbacks.
    OSErr advanceState();
    Boolean testAbort();
    void progress(int32 done, int32 total);
    OSErr displayPixels(const PSPixelMap* source, const VRect* srcRect, int32 dstRow, int32 dstCol, void* context);

   private:
    // The entry point with `block`, as this host, logged.
    int16 invoke(int16 selector, void* block);
    void refreshRecord();
    void refreshScripting();
    void keepBetweenRuns();
    void releaseBuffers();
    // Writes the delivered output back into the document (or hands its finished rows out);
    // false when a streamed row could not go out.
    bool commitOutput();
    // Rows of a streamed document up to `end` (exclusive) that no request holds any more.
    bool streamRowsUpTo(int64 end);
    bool offersBigDocument() const;
    // The plug-in set PluginUsing32BitCoordinates: the host reads the 32-bit rectangles.
    bool wideRequest() const;
    VRect requested(const Rect& narrow, const VRect& wide) const;
    bool requestEmpty() const;
    void releasePluginMemory();

    PluginEntryProc entry_;
    Image image_;
    HostConfig config_;
    HostLog log_;
    FilterRecord* record_;
    PlatformData platform_;
    HandleProcs handleProcs_;
    intptr_t dataSlot_ = 0;
    std::vector<uint8_t> inBuffer_, outBuffer_, maskBuffer_;
    VRect deliveredOut_ = {0, 0, 0, 0};
    bool outIsView_ = false;  // the delivered output is the document itself
    BigDocumentStruct big_;
    // The document as it was before the run's first commit, to put back if the run fails.
    Image before_;
    bool committed_ = false;
    int64 streamedRows_ = 0;  // rows of a streamed document handed out so far
    std::vector<uint8_t> blankRow_;
    int deliveredOutLo_ = 0, deliveredOutHi_ = -1;
    std::unique_ptr<DescriptorSuite> scripting_;
    ModuleControl module_;
    std::vector<uint8_t> slotCopy_;  // Keeping::byteCopy: the block the data slot points to
};

// Makes `host` the one that the record's callbacks reach while the scope lives, for tests that
// call plug-in functions directly instead of through the entry point.
class ActiveHost {
   public:
    explicit ActiveHost(Host& host);
    ~ActiveHost();
    ActiveHost(const ActiveHost&) = delete;
    ActiveHost& operator=(const ActiveHost&) = delete;

   private:
    Host* previous_;
};

// Handles of the stand-in's own handle suite.
Handle newHostHandle(int32 size);
void disposeHostHandle(Handle handle);
int32 hostHandleSize(Handle handle);
int32 hostHandleLocks(Handle handle);
int liveHostHandleCount();
bool isHostHandle(Handle handle);

// The native build links the plug-in; these simulate the module entry with a file name, and
// the module's unload.
void simulateModuleEntry(const char* executablePath);
void simulateModuleExit();

}  // namespace standin

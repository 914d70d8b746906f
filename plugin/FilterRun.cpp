#include "plugin/FilterRun.h"

#include "plugin/BigDocumentRun.h"
#include "state/BigDocument.h"

#include "state/Parameters.h"
#include "state/Platform.h"
#include "render/Renderer.h"
#include "resources/ResourceIds.h"
#include "scripting/Scripting.h"
#include "ui/Dialogs.h"

namespace {

const int kMaxText = 255;

void setRects(FilterRecord* record, Rect rect) {
    record->inRect = rect;
    record->outRect = rect;
    record->maskRect = rect;
}

void makeEmptyRequest(FilterRecord* record) { setRects(record, Rect{0, 0, 0, 0}); }

// The filter rectangle itself, all planes, no sampling, padding 255.
void makeDirectRequest(FilterGlobals* globals) {
    FilterRecord* record = globals->filterRecord;
    requestAllPlanes(record);
    setRects(record, record->filterRect);
    const Rect& f = record->filterRect;
    globals->region = Rect{0, 0, (int16)(f.bottom - f.top), (int16)(f.right - f.left)};
}

}  // namespace

// With the host's 32-bit coordinates (bigDocumentData) the requests are the 32-bit ones, and a
// filter rectangle beyond the memory budget goes in bands (plugin/BigDocumentRun.h); without
// them, the 16-bit requests as they always were.
void startRun(FilterGlobals* globals) {
    FilterRecord* record = globals->filterRecord;
    const bool wide = useBigDocument(record) != nullptr;
    auto makeEmpty = [&] { wide ? makeEmptyBigRequest(record) : makeEmptyRequest(record); };
    *globals->result = noErr;
    if (!checkAdvanceState(record->advanceState, moduleInstance)) {
        *globals->result = userCanceledErr;
        makeEmpty();
        return;
    }
    initGlobals(globals);
    if (!noiseParameters(record)) {
        makeEmpty();
        return;
    }
    readScriptingParameters(globals);
    if (!globals->showDialog) {
        if (wide)
            makeBandRequest(globals);
        else
            makeDirectRequest(globals);
    } else {
        globals->showDialog = 0;
        if (!runParameterDialog(globals)) {
            makeEmpty();
            return;
        }
        if (wide)
            keepOrMakeBandRequest(globals);
        else
            globals->region = record->filterRect;
    }
    *globals->result = record->advanceState();
    if (*globals->result != noErr) makeEmpty();
}

void continueRun(FilterGlobals* globals) {
    FilterRecord* record = globals->filterRecord;
    const BigDocumentStruct* big = bigDocument(record);
    if (big && big->PluginUsing32BitCoordinates) {
        if (noiseParameters(record))
            continueBandedRun(globals);
        else
            makeEmptyBigRequest(record);
        return;
    }
    const Rect& f = record->filterRect;
    // A host may call continue without a successful start: then there is no block to render with.
    if (f.top != f.bottom && f.left != f.right && noiseParameters(record)) {
        // A host whose advanceState reported success without delivering the buffers broke the
        // interface: nothing is read or written.
        if (record->inData && record->outData)
            renderRegion(globals, true);
        else
            *globals->result = filterBadParameters;
    }
    makeEmptyRequest(record);
}

bool checkAdvanceState(AdvanceStateProc advanceState, void* instance) {
    if (advanceState) return true;
    showStringWarning(instance, IDS_HOST_INSUFFICIENT, nullptr, "3.0", nullptr);
    return false;
}

void composeWarningText(const char* pattern, const char* text0, const char* text1, const char* text2, char* out,
                        int capacity) {
    if (capacity <= 0) return;
    const char* texts[3] = {text0, text1, text2};
    // Leaves room for the terminator and caps the text at 254 characters, whatever the capacity.
    int limit = capacity - 1 < kMaxText - 1 ? capacity - 1 : kMaxText - 1;
    int n = 0;
    for (const char* p = pattern; *p && n < limit; ++p) {
        // A caret without a digit 0 to 2 after it is copied as it stands. Inserted text is not
        // scanned again, so "^1" inside it stays literal.
        if (p[0] == '^' && p[1] >= '0' && p[1] <= '2') {
            for (const char* t = texts[p[1] - '0']; t && *t && n < limit; ++t) out[n++] = *t;
            ++p;
        } else {
            out[n++] = *p;
        }
    }
    out[n] = 0;
}

void showStringWarning(void* instance, uint32 stringId, const char* text0, const char* text1, const char* text2) {
    char pattern[kMaxText];
    char text[kMaxText];
    loadModuleString(instance, stringId, pattern, sizeof pattern);
    composeWarningText(pattern, text0, text1, text2, text, sizeof text);
    showWarningBox(text);
}

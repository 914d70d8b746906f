// The exported entry point: find the globals, dispatch one line per selector, release.
#include "plugin/FilterRun.h"
#include "state/Globals.h"
#include "state/Parameters.h"
#include "scripting/Scripting.h"
#include "ui/Dialogs.h"

extern "C" void PI_CDECL PluginMain(int16 selector, void* paramBlock, intptr_t* data, int16* result) {
    if (selector == filterSelectorAbout) {
        showAboutBox(static_cast<AboutRecord*>(paramBlock));
        *result = noErr;
        return;
    }
    FilterRecord* record = static_cast<FilterRecord*>(paramBlock);
    FilterGlobals* globals = obtainGlobals(result, record, data);
    if (!globals) {
        *result = memFullErr;
        return;
    }
    // Premiere leaves wholeSize unset.
    if (hostKind == kHostPremiere) record->wholeSize = record->imageSize;

    switch (selector) {
        case filterSelectorParameters:
            initGlobals(globals);
            globals->showDialog = 1;
            break;
        case filterSelectorPrepare:
            // Bands of a large filter rectangle keep within what the host offers.
            preparedMaxSpace = record->maxSpace;
            record->bufferSpace = 0;
            record->maxSpace = 0;
            break;
        case filterSelectorStart: startRun(globals); break;
        case filterSelectorContinue: continueRun(globals); break;
        // Without a successful start there may be no parameter block to record.
        case filterSelectorFinish:
            if (noiseParameters(record)) writeScriptingParameters(globals);
            break;
        default: *result = filterBadParameters; break;
    }
    releaseGlobals(record, data);
}

// The native build has no window system: the parameter dialog is cancelled at once, or, for
// tests, confirmed unchanged after its preview was loaded, rendered and drawn as the Win32
// dialog does when it opens.
#include "state/PlatformTesting.h"
#include "ui/Dialogs.h"
#include "ui/Preview.h"

namespace {
const Rect kPreviewRect = {8, 8, 168, 248};
}

bool runParameterDialog(FilterGlobals* globals) {
    PlatformTestState* state = platformTestState();
    ++state->dialogsShown;
    if (!state->dialogConfirms) {
        *globals->result = userCanceledErr;
        return false;
    }
    globals->previewRect = kPreviewRect;
    allocatePreviewBuffers(globals);
    loadWholeImage(globals);
    composePreview(globals, true);
    PSPixelMap map;
    PSPixelMask mask;
    DisplayPixelsProc displayPixels = globals->filterRecord->displayPixels;
    if (fillPreviewPixelMap(globals, &map, &mask) && displayPixels) displayPixels(&map, &map.bounds, 0, 0, nullptr);
    freePreviewBuffers(globals);
    *globals->result = noErr;
    return true;
}

void showAboutBox(AboutRecord*) {}

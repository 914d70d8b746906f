// The native build has no window system: no dialog can run.
#include "ui/Dialogs.h"

bool runParameterDialog(FilterGlobals* globals) {
    *globals->result = userCanceledErr;
    return false;
}

void showAboutBox(AboutRecord*) {}

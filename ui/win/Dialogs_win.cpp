// Win32 dialogs (placeholder until the dialog code lands).
#include <windows.h>

#include "ui/Dialogs.h"

bool runParameterDialog(FilterGlobals* globals) {
    *globals->result = userCanceledErr;
    return false;
}

void showAboutBox(AboutRecord*) {}

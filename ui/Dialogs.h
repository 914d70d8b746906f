// The plug-in's two modal dialogs.
#pragma once

#include "state/Globals.h"

// Runs the parameter dialog; true exactly when the user confirmed with OK. Frees the preview
// buffers before it returns. The native build has no dialog: it cancels (userCanceledErr).
bool runParameterDialog(FilterGlobals* globals);

// The About box, owned by the host window of the record's platformData.
void showAboutBox(AboutRecord* about);

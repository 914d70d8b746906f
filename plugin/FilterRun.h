// The start and continue selectors of a filtering run.
#pragma once

#include "state/Globals.h"

// Decides whether the dialog runs, makes the request and asks the host for the pixels.
void startRun(FilterGlobals* globals);
// Renders the whole region in one piece and ends the run with the empty request.
void continueRun(FilterGlobals* globals);
// True when the host offers advanceState; otherwise shows the warning and gives false.
bool checkAdvanceState(AdvanceStateProc advanceState, void* instance);
// Shows string `stringId` with ^0, ^1 and ^2 replaced by the three texts (null counts as empty).
void showStringWarning(void* instance, uint32 stringId, const char* text0, const char* text1, const char* text2);
// Composes the warning text as showStringWarning does; at most 254 characters.
void composeWarningText(const char* pattern, const char* text0, const char* text1, const char* text2, char* out,
                        int capacity);

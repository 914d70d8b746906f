// The filtering run with the host's 32-bit coordinates (bigDocumentData): the filter rectangle
// in bands of whole rows, each within the memory budget and requested through advanceState.
#pragma once

#include "state/Globals.h"

// The budget of one request: the host's maxSpace from prepare when it gave one, else 1 GiB.
uint64_t runBudget(const FilterGlobals* globals);
// All planes, no sampling, padding 255: a direct request's settings besides its rectangles.
void requestAllPlanes(FilterRecord* record);
// Rows of the filter rectangle that one band may have within the budget.
int64 runBandRows(const FilterGlobals* globals);

// Start's request without the dialog: the filter rectangle's first band.
void makeBandRequest(FilterGlobals* globals);
// After the dialog: keeps the dialog's request when it holds the whole filter rectangle,
// else makes the first band's.
void keepOrMakeBandRequest(FilterGlobals* globals);
// Continue: renders the part of the filter rectangle that the request holds, then each further
// band, requesting it through advanceState; stops at the first failure or cancel. Positions
// count from the filter rectangle's corner, as in one piece. Ends with the empty request.
void continueBandedRun(FilterGlobals* globals);
// The empty request in both widths.
void makeEmptyBigRequest(FilterRecord* record);

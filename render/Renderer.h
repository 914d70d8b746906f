// Renders the turbulence pattern into the region of the host's output buffer.
#pragma once

#include "state/Globals.h"

// Renders globals->region from inData into outData: the colour planes (at most three; planes
// 2 and 4 keep their last plane, the transparency) get the blend of foreground (value 0) and
// background (value 1) at turbulence + 0.25 clamped to 0..1, every other plane is written back
// as read. Pixel positions count from the region's top-left corner. Reports progress when
// showProgress is set and polls abortProc every 100 rows of noise and every 200 x height
// elements of each plane, and abortProc alone when 0.25 s have passed since the last poll.
// Worker threads (renderThreadCount) compute the noise rows; every callback is made on the
// calling thread and every thread has ended before it returns. Working memory: one float per
// pixel and a row's scratch per thread. Sets the result only on cancel (userCanceledErr) and
// when the working memory can't be allocated (memFullErr); outData is then untouched (and on
// memFullErr nothing reported).
void renderRegion(FilterGlobals* globals, bool showProgress);

// Where a render's pixels lie in the pattern besides their place in the region: the preview's
// anchor, added to the parameter block's x and y as if it held them (before the After Effects
// scale), and a band's first row within the region it is part of (added after it).
struct RenderPlacement {
    double parameterX = 0, parameterY = 0;
    int64 firstRow = 0;
};

// A band's share of the whole region's progress: its reports shifted by `before` and stated
// against `total`; the final report (total + 1) comes only from the last band.
struct ProgressSpan {
    int32 before, total;
    bool last;
};

// renderRegion of a 32-bit `region` of the host's buffers (relative to the request's corner)
// placed in the pattern by `placement`, with its progress as a share `span` of a larger one
// (null: its own). Under After Effects the whole width is the 32-bit one when the plug-in uses
// the host's 32-bit coordinates.
void renderRegionAt(FilterGlobals* globals, const VRect& region, const RenderPlacement& placement, bool showProgress,
                    const ProgressSpan* span);

// After Effects proxies: 1, 0.5 or 0.25 from the whole width against the last full width,
// which it remembers module-wide (starting at 0) whenever it gives 1 for a new width.
double proxyFactor(FilterGlobals* globals);

// Whether the host hands `foreground` and `background` over in 0..255 instead of 0..65535: both
// agree with foreColor and backColor (the colours in the image's own mode) read as 8-bit values,
// and not read as 16-bit ones. Only in gray and RGB modes.
bool coloursIn8Bits(const FilterRecord* record);

// The Win32 stand-in host's window and its drawing of the plug-in's pixel maps: a real
// top-level window to own the plug-in's dialogs (HostConfig::hostWindow), and a displayPixels
// drawing (HostConfig::draw).
#pragma once

#include <stdint.h>

#include "hostapi/HostApi.h"

namespace standin {

// A visible top-level window with its client area at the given screen position and size;
// 0 when it can't be made. Messages for it are handled by whatever message loop runs on the
// creating thread (the plug-in's modal dialogs).
intptr_t createHostWindow(const char* title, int left, int top, int clientWidth, int clientHeight);
void destroyHostWindow(intptr_t window);

// Draws `source` of an 8-bit map into the device context with its top-left corner at
// (column, row): grey (one byte a pixel used) or RGB (the first three bytes). With a mask the
// map is blended over a grey checkerboard by mask / 255, as a host shows transparency.
void drawPixelMap(const PSPixelMap* map, const VRect* source, int32 row, int32 column, void* deviceContext);

}  // namespace standin

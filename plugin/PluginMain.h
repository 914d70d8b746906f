/*
 * Declares the entry point the host calls with each selector.
 */
#pragma once

#include "hostapi/HostApi.h"

extern "C" void PI_CDECL PluginMain(int16 selector, void* paramBlock, intptr_t* data, int16* result);

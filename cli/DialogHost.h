// The command-line host's windows for the plug-in's own: a visible host window that owns the
// dialogs, and the drawing of what the plug-in hands to displayPixels. Only the Win32 build
// loads a module that has dialogs; natively there is nothing to show.
#pragma once

#include <stdint.h>

#include "standin/Host.h"

namespace cli {

class DialogHost {
   public:
    DialogHost();  // Win32: opens the host window
    ~DialogHost();
    DialogHost(const DialogHost&) = delete;
    DialogHost& operator=(const DialogHost&) = delete;

    // False natively, or when the window could not be made.
    bool available() const { return window_ != 0; }
    // The window as platformData.hwnd and the drawing of the preview.
    void configure(standin::HostConfig* config) const;

   private:
    intptr_t window_ = 0;
};

}  // namespace cli

/*
 * Keeps one host window open for the object's lifetime, so the object must outlive any Host
 * configured with its handle.
 */
#include "cli/DialogHost.h"
#include "standin/win/HostWindow_win.h"

namespace cli {

DialogHost::DialogHost() : window_(standin::createHostWindow("wispmarble", 80, 60, 800, 600)) {}

DialogHost::~DialogHost() { standin::destroyHostWindow(window_); }

void DialogHost::configure(standin::HostConfig* config) const {
    config->hostWindow = window_;
    config->draw = standin::drawPixelMap;
}

}  // namespace cli

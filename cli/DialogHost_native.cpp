/*
 * Opens no window, so window_ stays 0 and available() false.
 */
#include "cli/DialogHost.h"

namespace cli {

DialogHost::DialogHost() {}

DialogHost::~DialogHost() {}

void DialogHost::configure(standin::HostConfig*) const {}

}  // namespace cli

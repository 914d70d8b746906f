// Warnings about settings that the command line accepts but a user may not mean.
#pragma once

#include "state/Parameters.h"

namespace cli {

// One line on standard error for each parameter outside the range that the dialog offers; the
// run renders them as given, since a script may mean them.
void warnOutsideDialogRanges(const NoiseParameters& parameters);

// One line on standard error when WISP_THREADS is set but holds no thread count 1..64 (the
// caller leaves it out when --threads replaces the variable).
void warnThreadSetting();

}  // namespace cli

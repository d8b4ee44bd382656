// The drive's own limits for a move, read from its parameters ("SpeedLimit", "AccLimit",
// "DecLimit") through the device's parameter service, so the curve wizard can mark the parts of
// a curve the axis cannot follow. Main thread only; reads the values the service holds, it asks
// the drive nothing. A device without a parameter service, a parameter it lacks or has not read
// yet leaves that limit 0 (unknown).
#pragma once

#include "curves/curve_wizard_controller.h"

namespace tolvek {

class TDevice;
class TParameterService;

// The limits in base units (the "SI" unit system: m/s and m/s²).
TDriveLimits ReadDriveLimits(TParameterService& parameters);
TDriveLimits ReadDriveLimits(const TDevice& device);

}  // namespace tolvek

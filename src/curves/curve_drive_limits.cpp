// The drive's limits for a curve.
#include "curves/curve_drive_limits.h"

#include "devices/device.h"
#include "devices/unit_manager.h"
#include "parameters/parameter.h"
#include "parameters/parameter_service.h"

namespace tolvek {

namespace {

double Limit(TParameterService& parameters, const char* name) {
  TParameter* parameter = parameters.FindParameter(name);
  if (!parameter) return 0.0;
  // A value not read yet raises; it is then as unknown as a missing one.
  try {
    return parameter->GetScaledValue(usSI);
  } catch (const std::exception&) {
    return 0.0;
  }
}

}  // namespace

TDriveLimits ReadDriveLimits(TParameterService& parameters) {
  TDriveLimits limits;
  limits.MaxSpeed = Limit(parameters, "SpeedLimit");
  limits.MaxAcc = Limit(parameters, "AccLimit");
  limits.MaxDec = Limit(parameters, "DecLimit");
  return limits;
}

TDriveLimits ReadDriveLimits(const TDevice& device) {
  if (!device.HasService("ParameterService")) return {};
  auto* parameters = dynamic_cast<TParameterService*>(&device.GetService("ParameterService"));
  return parameters ? ReadDriveLimits(*parameters) : TDriveLimits{};
}

}  // namespace tolvek

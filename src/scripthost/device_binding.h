// A device borrowed by a script object. Scripts may delete a device while other script
// objects still refer to it, so the binding keeps the device's name and identity and asks the
// device manager whether the device is still there before anyone touches it.
#pragma once

#include <string>

namespace tolvek {

class TDevice;
class TDeviceManager;

class TDeviceBinding {
public:
  void Bind(TDeviceManager& manager, TDevice& device);
  void Unbind();
  bool IsBound() const { return device_ != nullptr; }
  // Whether the bound device is still listed by its manager (false when unbound).
  bool Alive() const;
  // The bound device; "%s.%s: device '%s' was deleted" (owner, operation, name) when it is gone.
  TDevice& Get(const char* owner, const char* operation) const;
  const std::string& Name() const { return name_; }

private:
  TDeviceManager* manager_ = nullptr;
  TDevice* device_ = nullptr;
  std::string name_;
};

}  // namespace tolvek

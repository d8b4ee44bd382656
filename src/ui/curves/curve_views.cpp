// The view factories of the curve and profile windows.
#include "ui/curves/curve_views.h"

#include "curves/curve_view_kinds.h"
#include "devices/view_factory_registry.h"
#include "ui/curves/curve_graph_view.h"
#include "ui/curves/curve_icons.h"
#include "ui/curves/curve_list_view.h"
#include "ui/curves/profile_views.h"

namespace tolvek {

namespace {

// Registers itself under kind_ on construction. On destruction it unregisters only if the registry
// still holds this factory for that kind, so a factory registered later under the same kind stays,
// and then destroys the views it made.
template <class TView>
class TKindFactory : public TApplicationViewFactory {
public:
  explicit TKindFactory(const char* kind) : kind_(kind) { ViewFactories().Register(kind_, this); }
  ~TKindFactory() override {
    if (ViewFactories().Find(kind_) == this) ViewFactories().Unregister(kind_);
    DestroyViews();
  }

protected:
  std::unique_ptr<TApplicationView> CreateView() override { return std::make_unique<TView>(); }

private:
  const char* kind_;
};

}  // namespace

// The four factories register in declaration order and unregister in reverse when TCurveViews is
// destroyed.
struct TCurveViews::TFactories {
  TKindFactory<TCurveListViewForm> list{kCurveListViewKind};
  TKindFactory<TCurveViewForm> graph{kCurveGraphViewKind};
  TKindFactory<TProfileListViewForm> profiles{kProfileListViewKind};
  TKindFactory<TProfileEditViewForm> profile{kProfileEditViewKind};
};

TCurveViews::TCurveViews() : factories_(std::make_unique<TFactories>()) { RegisterCurveIcons(); }
TCurveViews::~TCurveViews() = default;

}  // namespace tolvek

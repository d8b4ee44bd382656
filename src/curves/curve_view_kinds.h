// The kinds under which the user interface registers the views of curve services, curves,
// profile services and profiles; the services give their tree items the factory registered
// under the kind when they make them. A run without windows registers none.
#pragma once

namespace tolvek {

inline constexpr const char* kCurveListViewKind = "CurveListView";
inline constexpr const char* kCurveGraphViewKind = "CurveGraphView";
inline constexpr const char* kProfileListViewKind = "ProfileListView";
inline constexpr const char* kProfileEditViewKind = "ProfileEditView";

}  // namespace tolvek

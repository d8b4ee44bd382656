/*
 * Stores display settings as nested script dictionaries. The X axis goes under "AxisXInfo" and the
 * four Y axes, in order, go as an array of dictionaries under "DisplayInfoArr". Each axis reads
 * and writes the same five keys, so a written dictionary reads back into the same values.
 */
#include "oscilloscope/osci_display_settings.h"

#include "oscilloscope/osci_dict.h"
#include "script/ref_obj.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"
#include "script/sl_object.h"

namespace tolvek {

using namespace osci_dict;

void TAxisDisplayInfo::ReadFrom(TSLDictionary& dict) {
  Read(dict, "Color", Color);
  Read(dict, "DivWidth", DivWidth);
  Read(dict, "Offset", Offset);
  Read(dict, "DispUnit", DispUnit);
  Read(dict, "Visible", Visible);
}

void TAxisDisplayInfo::WriteTo(TSLDictionary& dict) const {
  Write(dict, "Color", Color);
  Write(dict, "DivWidth", DivWidth);
  Write(dict, "Offset", Offset);
  Write(dict, "DispUnit", std::string_view(DispUnit));
  Write(dict, "Visible", Visible);
}

void TDisplaySettings::ReadFrom(TSLDictionary& dict) {
  if (dict.Known("AxisXInfo")) AxisX.ReadFrom(*CastObj<TSLDictionary>(dict.GetObjWithName("AxisXInfo")));
  // Without the array the Y axes keep their values. With it, each axis is reset to defaults before
  // reading, so a shorter array leaves the remaining axes at defaults rather than at their old
  // values.
  if (!dict.Known("DisplayInfoArr")) return;
  TSLArray* array = CastObj<TSLArray>(dict.GetObjWithName("DisplayInfoArr"));
  for (int i = 0; i < kAxisCount; ++i) {
    axes_[static_cast<size_t>(i)] = TAxisDisplayInfo();
    if (i < array->GetCount()) axes_[static_cast<size_t>(i)].ReadFrom(*CastObj<TSLDictionary>(array->GetObjAtIndex(i)));
  }
}

void TDisplaySettings::WriteTo(TSLDictionary& dict) const {
  TRef<TSLDictionary> x = MakeRef<TSLDictionary>();
  AxisX.WriteTo(*x);
  Put(dict, "AxisXInfo", x.Get());
  TRef<TSLArray> array = MakeRef<TSLArray>();
  for (const TAxisDisplayInfo& axis : axes_) {
    TRef<TSLDictionary> item = MakeRef<TSLDictionary>();
    axis.WriteTo(*item);
    array->Append(item.Get());
  }
  Put(dict, "DisplayInfoArr", array.Get());
}

}  // namespace tolvek

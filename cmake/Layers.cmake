# Which folder may include (and link) which: the one table of allowed directions.
# TOLVEK_LAYER_<folder> lists the folders of src/ that code in <folder> may reach besides its
# own; a tool under tools/ is listed as TOLVEK_LAYER_tool_<name>. tolvek_add_module refuses a
# DEPS entry that the table does not allow, and the test "layers.IncludeDirections" reads every
# `#include "<folder>/..."` of src/ and tools/ against it (cmake/CheckLayers.cmake).
# Layers only point down; a new subsystem folder gets its row here before its first file.
set(_below_devices  devices comm runtime script kernel platform)
set(_below_features parameters variables plot ${_below_devices})
set(_all_core
  oscilloscope curves loader messages axo ${_below_features})

set(TOLVEK_LAYER_platform     "")
set(TOLVEK_LAYER_kernel       platform)
set(TOLVEK_LAYER_script       kernel platform)
set(TOLVEK_LAYER_runtime      script kernel platform)
set(TOLVEK_LAYER_comm         kernel platform)
set(TOLVEK_LAYER_devices      comm runtime script kernel platform)
set(TOLVEK_LAYER_plot         script kernel platform)
set(TOLVEK_LAYER_parameters   plot ${_below_devices})
set(TOLVEK_LAYER_variables    parameters plot ${_below_devices})
set(TOLVEK_LAYER_oscilloscope ${_below_features})
set(TOLVEK_LAYER_curves       ${_below_features})
set(TOLVEK_LAYER_loader       ${_below_features})
set(TOLVEK_LAYER_messages     ${_below_features})
set(TOLVEK_LAYER_axo          curves ${_below_features})
set(TOLVEK_LAYER_scripthost   ${_all_core})
set(TOLVEK_LAYER_app          scripthost ${_all_core})
set(TOLVEK_LAYER_ui           app scripthost ${_all_core})

set(TOLVEK_LAYER_tool_tolvek          ui app scripthost ${_all_core})
set(TOLVEK_LAYER_tool_tolvek-sl       scripthost ${_all_core})
set(TOLVEK_LAYER_tool_tolvek-archive  script platform)
set(TOLVEK_LAYER_tool_tolvek-drivesim script kernel platform)
set(TOLVEK_LAYER_tool_tolvek-example-plugin "")
set(TOLVEK_LAYER_tool_tolvek-firmware "")

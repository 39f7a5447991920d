# The layers of src/: every include keeps the order of HACKING.md's layer table.
add_test(NAME layout_layers
  COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/tools/check_layers.py"
    --root "${PROJECT_SOURCE_DIR}")
# The check itself, on small trees and on a copy of this one with an upward include added.
add_test(NAME layout_layers_checker
  COMMAND "${Python3_EXECUTABLE}" "${UNIT_DIR}/check_layers_test.py" "${PROJECT_SOURCE_DIR}")
set_tests_properties(layout_layers layout_layers_checker PROPERTIES LABELS layout)

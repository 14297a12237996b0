# korvane-zivav-stat run as a script runs it: --version, --json lines and
# Ctrl-C. It reads the tables of the namespace it runs in; no root needed.
add_test(NAME stat_tool_script
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/StatToolTest.sh $<TARGET_FILE:korvane-zivav-stat>
          ${PROJECT_VERSION})
set_tests_properties(stat_tool_script PROPERTIES LABELS unit TIMEOUT 60)

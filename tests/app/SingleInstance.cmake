# One meter per display with real processes (offscreen): each way of finding
# the socket's folder, a stale socket, and a flood of idle connections.
add_test(NAME app_single_instance
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/SingleInstanceTest.sh $<TARGET_FILE:korvane-zivav>)
set_tests_properties(app_single_instance PROPERTIES LABELS "unit;app" TIMEOUT 120)

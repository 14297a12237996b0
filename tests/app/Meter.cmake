# The meter: its pieces without a window, and the main window offscreen.
kz_add_test(meter_parts_gtest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MeterPartsTest.cpp
  LIBS kz_app)
kz_add_test(meter_window_gtest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MeterWindowTest.cpp
  LIBS kz_app)
target_include_directories(meter_window_gtest PRIVATE ${CMAKE_SOURCE_DIR}/tests/engine)

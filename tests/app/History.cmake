# The traffic history window on its own, and as the meter opens it.
kz_add_test(history_window_gtest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HistoryWindowTest.cpp
  LIBS kz_history_window)
kz_add_test(meter_history_gtest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MeterHistoryTest.cpp
  LIBS kz_app)
target_include_directories(meter_history_gtest PRIVATE ${CMAKE_SOURCE_DIR}/tests/engine)

# The engine over scripted tables: no kernel needed.
kz_add_test(engine_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/NetFunctionsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TrafficTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MonitorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UplinkSelectionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StatOptionsTest.cpp
  LIBS kz_engine kz_stat_options)
target_include_directories(engine_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The traffic history: calendar arithmetic, the database and its failures,
# the recorder over scripted tables. Temporary folders only.
kz_add_test(history_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/HourBucketTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TrafficHistoryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TrafficHistoryFileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HistoryRecorderTest.cpp
  LIBS kz_history kz_engine ${CMAKE_DL_LIBS})
target_include_directories(history_test PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/engine)

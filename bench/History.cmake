# The traffic history's file after a simulated year (a program that prints
# the size; not a ctest entry).
add_executable(kz_history_size ${CMAKE_CURRENT_LIST_DIR}/HistorySize.cpp)
target_link_libraries(kz_history_size PRIVATE kz_history)

# Opening a large history, before and now (a program that prints the times
# and the ratio; not a ctest entry).
add_executable(kz_history_open ${CMAKE_CURRENT_LIST_DIR}/HistoryOpen.cpp)
target_link_libraries(kz_history_open PRIVATE kz_history)

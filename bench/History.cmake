# The traffic history's file after a simulated year (a program that prints
# the size; not a ctest entry).
add_executable(kz_history_size ${CMAKE_CURRENT_LIST_DIR}/HistorySize.cpp)
target_link_libraries(kz_history_size PRIVATE kz_history)

# The traffic history window and its bar charts, built against the history's
# read interface only.
add_library(kz_history_window STATIC
  ${CMAKE_CURRENT_LIST_DIR}/HistoryChart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HistoryWindow.cpp
)
target_include_directories(kz_history_window PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kz_history_window PUBLIC kz_history kz_engine kz_platform Qt6::Widgets)

# The settings dialog: a library of its own, since it needs the engine's
# traffic counters and Qt Widgets, which the settings store does not.
add_library(kz_settings_dialog STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FormConfiguration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FormControls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ColorSwatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ColorPicker.cpp
)
target_include_directories(kz_settings_dialog PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kz_settings_dialog PUBLIC kz_settings kz_engine kz_platform Qt6::Widgets)

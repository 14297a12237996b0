# The settings dialog, driven offscreen through its named controls.
kz_add_test(settings_dialog_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DialogTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DialogInterfaceTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DialogPickerTest.cpp
  LIBS kz_settings_dialog)

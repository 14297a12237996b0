# The tray's tooltip and level bars, the interface submenu and the rates in
# bits: pure pieces and the main window offscreen.
kz_add_test(meter_tray_gtest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TrayTest.cpp
  LIBS kz_app)

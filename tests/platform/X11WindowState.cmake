# The taskbar request against a bare X server, the test playing the window
# manager; only with KZ_E2E, which brings Xvfb.
if(KZ_E2E)
  pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
  add_executable(platform_x11_window_state_test ${CMAKE_CURRENT_LIST_DIR}/X11WindowStateTest.cpp)
  target_link_libraries(platform_x11_window_state_test PRIVATE kz_test_support kz_platform
                        PkgConfig::XCB)
  add_test(NAME platform_x11_window_state
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/xsession.sh -x -t 60 --
            env QT_QPA_PLATFORM=xcb $<TARGET_FILE:platform_x11_window_state_test>)
  set_tests_properties(platform_x11_window_state PROPERTIES LABELS "unit;platform" TIMEOUT 90)
endif()

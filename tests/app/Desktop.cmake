# The meter as a desktop program: dialogs, minimising, dragging, saving the
# position, signals, one meter per display, and a system-wide install run by
# an ordinary user.
kz_add_test(meter_desktop_gtest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MeterDesktopTest.cpp
  LIBS kz_app)
kz_add_test(process_services_gtest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProcessServicesTest.cpp
  LIBS kz_app)
add_test(NAME app_unprivileged_install
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/UnprivilegedInstallTest.sh $<TARGET_FILE:korvane-zivav>)
set_tests_properties(app_unprivileged_install PROPERTIES
  LABELS "unit;app" TIMEOUT 90 SKIP_RETURN_CODE 77)
if(KZ_E2E)
  add_test(NAME desktop_e2e
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/xsession.sh -t 150 --
            ${CMAKE_CURRENT_LIST_DIR}/DesktopE2E.sh $<TARGET_FILE:korvane-zivav> ${CMAKE_CURRENT_BINARY_DIR}/artifacts)
  set_tests_properties(desktop_e2e PROPERTIES LABELS e2e TIMEOUT 200)
endif()

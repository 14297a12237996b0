# The meter in a real X session (Xvfb, openbox, trayer); only with KZ_E2E.
if(KZ_E2E)
  add_test(NAME meter_e2e
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/xsession.sh -t 150 --
            ${CMAKE_CURRENT_LIST_DIR}/MeterE2E.sh $<TARGET_FILE:korvane-zivav> ${CMAKE_CURRENT_BINARY_DIR}/artifacts)
  set_tests_properties(meter_e2e PROPERTIES LABELS e2e TIMEOUT 200)
endif()

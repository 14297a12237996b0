# The meter in a real X session (Xvfb, openbox, trayer); only with KZ_E2E.
if(KZ_E2E)
  add_test(NAME meter_e2e
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/xsession.sh -t 150 --
            ${CMAKE_CURRENT_LIST_DIR}/MeterE2E.sh $<TARGET_FILE:korvane-zivav> ${CMAKE_CURRENT_BINARY_DIR}/artifacts)
  set_tests_properties(meter_e2e PROPERTIES LABELS e2e TIMEOUT 200)
endif()

# The traffic history end to end: veth traffic while the meter runs, SIGTERM,
# then korvane-zivav-stat --totals. Root only (a network namespace).
if(KZ_E2E)
  add_test(NAME history_e2e
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/xsession.sh -t 90 --
            ${CMAKE_CURRENT_LIST_DIR}/HistoryE2E.sh $<TARGET_FILE:korvane-zivav> $<TARGET_FILE:korvane-zivav-stat>)
  set_tests_properties(history_e2e PROPERTIES LABELS e2e TIMEOUT 120 SKIP_RETURN_CODE 77)
endif()

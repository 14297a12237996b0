add_test(NAME app_first_start COMMAND ${CMAKE_CURRENT_LIST_DIR}/FirstStartTest.sh $<TARGET_FILE:korvane-zivav>)
set_tests_properties(app_first_start PROPERTIES LABELS "unit;app" TIMEOUT 60)

# The end of a real meter process: by SIGTERM with a settings record it cannot
# write (with a desktop notification service on a private session bus, with a
# bus that never answers, with none), and when its X server dies. Root only
# (a network namespace gives the history traffic to record).
find_package(Qt6 REQUIRED COMPONENTS DBus)
add_executable(kz_notification_recorder ${CMAKE_CURRENT_LIST_DIR}/NotificationRecorder.cpp)
target_link_libraries(kz_notification_recorder PRIVATE Qt6::DBus)
if(KZ_E2E)
  add_test(NAME app_shutdown
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/ShutdownTest.sh $<TARGET_FILE:korvane-zivav>
            $<TARGET_FILE:kz_notification_recorder>)
  set_tests_properties(app_shutdown PROPERTIES LABELS "e2e;app" TIMEOUT 180 SKIP_RETURN_CODE 77)
endif()

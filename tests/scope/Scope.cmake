# Scope graph display: scaling and history model, pixels of the scope, and
# the timer (also run under ThreadSanitizer).
kz_add_test(scope_model_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScopeModelTest.cpp
  LIBS kz_scope)
kz_add_test(scope_paint_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScopePaintTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ScopeBehaviourTest.cpp
  LIBS kz_scope)
kz_add_test(scope_timer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TimerTest.cpp
  LIBS kz_scope
  LABELS threads)

# gtest_discover_tests passes list-valued PROPERTIES on unescaped, so the
# discovered tests lose all but the first ENVIRONMENT entry and their labels.
# This script runs after the discovered tests are defined and sets both
# lists again, whole.
function(kz_scope_fix_test_properties target labels)
  set(home ${CMAKE_CURRENT_BINARY_DIR}/${target}.home)
  set(environment QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=1 HOME=${home} XDG_CONFIG_HOME=${home}/.config)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
  # Quoted, a list stays one argument: its ';' separate the list's items.
  file(WRITE ${script}
    "foreach(test IN LISTS ${target}_TESTS)\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT \"${environment}\" LABELS \"${labels}\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
kz_scope_fix_test_properties(scope_model_test unit)
kz_scope_fix_test_properties(scope_paint_test unit)
kz_scope_fix_test_properties(scope_timer_test "unit;threads")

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

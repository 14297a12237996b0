# The meter against a bare Qt Widgets program (MeterBench.sh runs both under
# Xvfb; it is a script, not a ctest entry).
add_executable(kz_bare_widgets ${CMAKE_CURRENT_LIST_DIR}/BareWidgets.cpp)
target_link_libraries(kz_bare_widgets PRIVATE Qt6::Widgets)

# Scope: one full repaint of the main window's scope beside a bare fill and
# block copy of the same image, and AddValue without its repaint.
add_executable(scope_bench ${CMAKE_CURRENT_LIST_DIR}/ScopeBench.cpp)
target_link_libraries(scope_bench PRIVATE kz_scope benchmark::benchmark)

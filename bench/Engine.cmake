# One monitor tick over scripted and real kernel tables, beside a bare
# RTM_GETSTATS dump.
add_executable(engine_bench ${CMAKE_CURRENT_LIST_DIR}/EngineBench.cpp)
target_include_directories(engine_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine)
target_link_libraries(engine_bench PRIVATE kz_engine benchmark::benchmark PkgConfig::MNL)

# rtnetlink tables: the parser fed with generated messages (no root), and the
# real kernel in a private network namespace (root, label "kernel").
kz_add_test(netlink_messages_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NetlinkMessagesTest.cpp
  LIBS kz_platform PkgConfig::MNL)

kz_add_test(netlink_kernel_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NetlinkKernelTest.cpp
  LIBS kz_engine
  LABELS kernel)
target_include_directories(netlink_kernel_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
# The discovered tests receive list-valued properties split apart, which
# loses every label after the first; set the whole list again once they are
# defined, so that `ctest -L kernel` finds them.
set(kz_netlink_labels_script ${CMAKE_CURRENT_BINARY_DIR}/netlink_kernel_test_labels.cmake)
file(WRITE ${kz_netlink_labels_script}
  "foreach(test IN LISTS netlink_kernel_test_TESTS)\n"
  "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"unit;kernel\")\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${kz_netlink_labels_script})

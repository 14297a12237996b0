# rtnetlink tables: the dump walk and the parsers fed with generated
# messages, the row filling and the table writer fed with made-up rows (no
# root), and the real kernel in a private network namespace (root, label
# "kernel").
kz_add_test(netlink_messages_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/NetlinkMessagesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NetlinkRowsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NetlinkRowWriterTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NetlinkWalkTest.cpp
  LIBS kz_platform PkgConfig::MNL)

kz_add_test(netlink_kernel_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NetlinkKernelTest.cpp
  LIBS kz_engine
  LABELS kernel)
target_include_directories(netlink_kernel_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

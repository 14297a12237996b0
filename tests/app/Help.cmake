# Help: the current directory's help file, the installed guide, and neither.
kz_add_test(help_command_gtest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HelpCommandTest.cpp
  LIBS kz_app)

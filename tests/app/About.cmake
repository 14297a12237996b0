# About box: the dialog (built with the program's version record in it), the
# JPEG decoder, a program file without a record, and the shipped program.
add_executable(about_no_record_probe ${CMAKE_CURRENT_LIST_DIR}/NoVersionRecordProbe.cpp)

kz_add_test(app_about_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/AboutDialogTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/JpegDecoderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../platform/ElfFixture.cpp
  LIBS kz_about JPEG::JPEG
  LABELS app)
kz_embed_version_record(app_about_test)
add_dependencies(app_about_test about_no_record_probe)
target_compile_definitions(app_about_test PRIVATE
  KZ_NO_RECORD_PROGRAM="$<TARGET_FILE:about_no_record_probe>"
  KZ_PICTURES_DIR="${CMAKE_SOURCE_DIR}/app/pictures")

kz_add_test(app_program_version_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProgramVersionTest.cpp
  LIBS kz_platform
  LABELS app)
add_dependencies(app_program_version_test korvane-zivav)
target_compile_definitions(app_program_version_test PRIVATE
  KZ_PROGRAM="$<TARGET_FILE:korvane-zivav>")

# Version record reader: the test binary carries a record of its own, and
# builds ELF files with and without one.
kz_add_test(platform_version_info_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/VersionInfoTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ElfFixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TestVersionRecord.cpp
  LIBS kz_platform
  LABELS platform)

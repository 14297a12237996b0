# The Debian package: `cmake --build <build> --target package` makes
# korvane-zivav_<version>_<arch>.deb from what `cmake --install` lays out,
# under /usr. Dependencies are computed from the binaries by dpkg-shlibdeps
# (from dpkg-dev; without it CPack would quietly leave Depends empty, so it
# is required here).

# The copyright file and the changelogs every Debian package carries, the
# changelogs compressed without name or time stamp so that rebuilds match.
set(KZ_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/korvane-zivav)
find_program(KZ_GZIP gzip REQUIRED)
set(KZ_CHANGELOGS)
foreach(log changelog changelog.Debian)
  set(text ${CMAKE_CURRENT_BINARY_DIR}/packaging/${log})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${log}.in ${text} @ONLY)
  add_custom_command(OUTPUT ${text}.gz
    COMMAND ${KZ_GZIP} -9n -c ${text} > ${text}.gz
    DEPENDS ${text}
    COMMENT "Compressing ${log}")
  list(APPEND KZ_CHANGELOGS ${text}.gz)
endforeach()
add_custom_target(kz_changelogs ALL DEPENDS ${KZ_CHANGELOGS})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${KZ_CHANGELOGS} DESTINATION ${KZ_DOC_DIR})

# The exporter's units (korvane-zivav-stat --serve): a system service and
# socket, and a user service. None is enabled by the package.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/systemd/korvane-zivav-exporter.service
              ${CMAKE_CURRENT_LIST_DIR}/systemd/korvane-zivav-exporter.socket
        DESTINATION lib/systemd/system)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/systemd/user/korvane-zivav-exporter.service
        DESTINATION lib/systemd/user)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane-zivav)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Korvane Zivav developers")
set(CPACK_PACKAGE_CONTACT "The Korvane Zivav developers <team@korvane-zivav.example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_KZ_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StripNotes.cmake)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "network meter showing download and upload rates")
# One paragraph, wrapped as the control file shows it.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Korvane Zivav shows, once a second, how fast the computer downloads and"
  "uploads: two coloured rate texts beside a scrolling two-trace graph, in a"
  "small stay-on-top window with a tray icon and a settings dialog. It watches"
  "one interface, or the interfaces of the default routes counting each byte"
  "once, and keeps an hourly history with daily and monthly totals. Rates can"
  "be shown in bytes or bits per second. korvane-zivav-stat prints the same"
  "numbers and the daily totals on a terminal, as text or as JSON for scripts,"
  "and serves the counters to Prometheus (korvane-zivav-exporter.service).")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Korvane Zivav developers <team@korvane-zivav.example.org>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://korvane-zivav.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The traffic history loads SQLite's library at run time, for each write
# and read, so dpkg-shlibdeps does not see it in the binaries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsqlite3-0")
# Help opens the user guide through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
find_program(KZ_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT KZ_DPKG_SHLIBDEPS)
  message(WARNING "dpkg-shlibdeps (dpkg-dev) not found: the package target would make a package without dependencies")
endif()

include(CPack)

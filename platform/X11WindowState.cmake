# The window-state requests of X11WindowState.cpp speak to the X server
# through the same xcb connection that Qt uses.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(kz_platform PRIVATE PkgConfig::XCB)

kz_add_test(settings_store_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsStoreTest.cpp LIBS kz_settings)
kz_add_test(settings_places_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsPlacesTest.cpp LIBS kz_settings)

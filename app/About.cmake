# The About box: dialog, JPEG pictures, and the program's version record.
# Where the About box's links lead, set by whoever packages the program. A
# link whose target is empty is not shown; without a web page the web link
# opens the user guide installed beside the program.
set(KZ_WEB_PAGE "" CACHE STRING
  "Product web page of the About box (empty: the installed user guide)")
set(KZ_MAIL_ADDRESS "" CACHE STRING
  "Mail address of the About box, with or without mailto: (empty: no mail link)")
set(KZ_DONATION_PAGE "" CACHE STRING
  "Donation page of the About box (empty: no donation link)")

add_library(kz_about STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AboutLinks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FormAbout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ClickLabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JpegDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AboutPictures.qrc
)
set_target_properties(kz_about PROPERTIES AUTORCC ON)
target_include_directories(kz_about PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kz_about PUBLIC kz_platform Qt6::Widgets PRIVATE JPEG::JPEG)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/AboutLinks.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  "KZ_WEB_PAGE=\"${KZ_WEB_PAGE}\""
  "KZ_MAIL_ADDRESS=\"${KZ_MAIL_ADDRESS}\""
  "KZ_DONATION_PAGE=\"${KZ_DONATION_PAGE}\"")

# The version record lives in a section that nothing refers to, so it has to
# reach the linker as an object file: from an archive it would be dropped.
add_library(kz_version_record OBJECT ${CMAKE_CURRENT_LIST_DIR}/VersionRecord.cpp)
target_include_directories(kz_version_record PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kz_version_record PRIVATE kz_platform)
target_compile_definitions(kz_version_record PRIVATE
  KZ_VERSION="${PROJECT_VERSION}"
  KZ_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}u KZ_VERSION_MINOR=${PROJECT_VERSION_MINOR}u
  KZ_VERSION_PATCH=${PROJECT_VERSION_PATCH}u KZ_VERSION_TWEAK=${PROJECT_VERSION_TWEAK}u)

# kz_embed_version_record(<executable>): links the program's version record
# into an executable. Calling it twice for one target does nothing more.
function(kz_embed_version_record target)
  get_target_property(done ${target} KZ_VERSION_RECORD_EMBEDDED)
  if(NOT done)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:kz_version_record>)
    set_target_properties(${target} PROPERTIES KZ_VERSION_RECORD_EMBEDDED ON)
  endif()
endfunction()

# The program itself is defined after this file is read; give it its record
# once the whole folder has been read.
function(kz_embed_version_record_in_program)
  if(TARGET korvane-zivav)
    kz_embed_version_record(korvane-zivav)
  endif()
endfunction()
cmake_language(DEFER CALL kz_embed_version_record_in_program)

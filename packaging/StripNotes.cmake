# Run by CPack on the staged files, after its own strip: removes the
# compiler's .comment and .note sections from the programs too, as Debian's
# own packaging tools do; nothing at run time reads them.
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*")
foreach(program ${programs})
  execute_process(
    COMMAND "${CPACK_KZ_STRIP}" --remove-section=.comment --remove-section=.note "${program}"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "could not strip ${program}")
  endif()
endforeach()

# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) once the package's files are staged: the package depends
# on what dpkg-shlibdeps finds for the ELF files it ships, and on the runtime packages they load
# without linking them (CPACK_TORAVEL_RUNTIME_DEPENDS). The ELF files are told apart by their first
# bytes, read here: CPack's own search runs `file` once for each of the several hundred files of
# the pages, which takes minutes on a busy machine.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

file(GLOB_RECURSE _files LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
set(_elf_files)
foreach(_file IN LISTS _files)
  if(IS_SYMLINK "${_file}")
    continue()
  endif()
  file(READ "${_file}" _magic LIMIT 4 HEX)
  if(_magic STREQUAL "7f454c46")
    list(APPEND _elf_files "${_file}")
  endif()
endforeach()
if(NOT _elf_files)
  message(FATAL_ERROR "the staged package in ${CPACK_TEMPORARY_DIRECTORY} holds no ELF file")
endif()

# dpkg-shlibdeps reads debian/control in its working folder; an empty one does.
set(_work "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
file(REMOVE_RECURSE "${_work}")
file(WRITE "${_work}/debian/control" "")
execute_process(COMMAND dpkg-shlibdeps -O ${_elf_files}
  WORKING_DIRECTORY "${_work}"
  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
file(REMOVE_RECURSE "${_work}")
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "dpkg-shlibdeps failed (${_rc}): ${_err}")
endif()
if(NOT _out MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps named no dependency: ${_out}${_err}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}, ${CPACK_TORAVEL_RUNTIME_DEPENDS}")
message(STATUS "Depends: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")

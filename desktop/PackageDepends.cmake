# Run by cpack on the staged files, before it packs them
# (CPACK_PRE_BUILD_SCRIPTS): the package's Depends are the packages of the
# libraries that its ELF files link, as dpkg-shlibdeps finds them, and the
# packages the programs need besides (CPACK_PELLOW_DEPENDS). Other package
# formats (cpack -G TGZ) have no such field.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(_shlibdeps dpkg-shlibdeps)
if(NOT _shlibdeps)
  message(FATAL_ERROR "The Debian package needs dpkg-shlibdeps (package dpkg-dev)")
endif()

set(_elf)
file(GLOB_RECURSE _staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(_file IN LISTS _staged)
  if(IS_SYMLINK "${_file}")
    continue()
  endif()
  file(READ "${_file}" _magic LIMIT 4 HEX)
  if(_magic STREQUAL "7f454c46")
    list(APPEND _elf "${_file}")
  endif()
endforeach()

# dpkg-shlibdeps works in a source tree: it wants a debian/control there.
set(_work "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
file(REMOVE_RECURSE "${_work}")
file(WRITE "${_work}/debian/control" "")
execute_process(COMMAND "${_shlibdeps}" -O ${_elf}
  WORKING_DIRECTORY "${_work}"
  RESULT_VARIABLE _failed
  OUTPUT_VARIABLE _found
  ERROR_VARIABLE _errors)
file(REMOVE_RECURSE "${_work}")
if(_failed OR NOT _found MATCHES "shlibs:Depends=([^\n]*)")
  message(FATAL_ERROR "dpkg-shlibdeps failed on ${_elf}:\n${_errors}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
foreach(_package IN LISTS CPACK_PELLOW_DEPENDS)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${_package}")
endforeach()

# The whole-program runs start the built programs against the built modemsim;
# build them with them, and the desktop's files (icons, manual pages) that
# their installation needs. The test targets do not exist yet when this is
# read, so the rule waits for the folder's end.
function(pellow_system_need_programs)
  get_property(_targets DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${_targets})
    if(t MATCHES "^test_system_")
      add_dependencies(${t} pellow leafor murmel echolet modemsim pellow_desktop)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL pellow_system_need_programs)

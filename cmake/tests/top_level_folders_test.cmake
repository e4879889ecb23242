# Build.NewTopLevelFolderJoinsAnExistingBuildFolder: the top list's choice of folders
# (cmake/KtTopLevelFolders.cmake) in a tiny project of three folders, configured as a build
# folder is: once, then again after the list changed.
#   cmake -DKT_SOURCE_DIR=<source> -DKT_SCRATCH=<empty folder> [-DKT_GENERATOR=<generator>] -P this
if(NOT KT_SOURCE_DIR OR NOT KT_SCRATCH)
  message(FATAL_ERROR "usage: cmake -DKT_SOURCE_DIR=... -DKT_SCRATCH=... -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
set(generator)
if(KT_GENERATOR)
  set(generator -G "${KT_GENERATOR}")
endif()
file(REMOVE_RECURSE ${KT_SCRATCH})
set(src ${KT_SCRATCH}/src)
# a and b are folders of the project; "nolist" has no CMakeLists.txt.
foreach(folder a b)
  file(WRITE ${src}/${folder}/CMakeLists.txt
       "file(APPEND \${CMAKE_BINARY_DIR}/folders.txt \"${folder};\")\n")
endforeach()
file(MAKE_DIRECTORY ${src}/nolist)

# Writes the project's top list with `list` as KT_ALL_SUBDIRS.
function(write_top list)
  file(WRITE ${src}/CMakeLists.txt
       "cmake_minimum_required(VERSION 3.25)\n"
       "project(TopLevelFolders NONE)\n"
       "file(REMOVE \${CMAKE_BINARY_DIR}/folders.txt)\n"
       "set(KT_ALL_SUBDIRS ${list})\n"
       "set(KT_LEGACY_ALL_SUBDIRS \"a;old\")\n"
       "include(${KT_SOURCE_DIR}/cmake/KtTopLevelFolders.cmake)\n"
       "kt_add_top_level_folders()\n")
endfunction()

# Configures build folder `name` (the first time with `args`) and checks the folders it added.
function(configure name expected)
  set(build ${KT_SCRATCH}/${name})
  if(EXISTS ${build}/CMakeCache.txt)
    execute_process(COMMAND ${CMAKE_COMMAND} ${build} RESULT_VARIABLE result
                    OUTPUT_VARIABLE out ERROR_VARIABLE out)
  else()
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${src} -B ${build} ${generator} ${ARGN}
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  endif()
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${name}: configure failed:\n${out}")
  endif()
  set(added "")
  if(EXISTS ${build}/folders.txt)
    file(READ ${build}/folders.txt added)
  endif()
  if(NOT added STREQUAL expected)
    message(FATAL_ERROR "${name}: added folders '${added}', expected '${expected}'")
  endif()
  message(STATUS "${name}: ${added}")
endfunction()

# Every folder of the list, and a folder added to the list joins at the next configure.
write_top("a nolist")
configure(all "a;")
configure(subset "a;" -DKT_SUBDIRS=a)
configure(legacy "a;" "-DKT_SUBDIRS=a\\;old")
write_top("a b nolist")
configure(all "a;b;")
# A chosen subset stays the choice.
configure(subset "a;")
# A build folder that kept the whole list of its time takes the new folder too, and from then
# on builds every folder.
configure(legacy "a;b;")
file(STRINGS ${KT_SCRATCH}/legacy/CMakeCache.txt kept REGEX "^KT_SUBDIRS:")
if(NOT kept STREQUAL "KT_SUBDIRS:STRING=")
  message(FATAL_ERROR "legacy: the cache keeps '${kept}', expected an empty choice")
endif()
file(REMOVE_RECURSE ${KT_SCRATCH})

# kt_add_top_level_folders(): adds the top-level folders of KT_ALL_SUBDIRS (folders in build
# order) that have a CMakeLists.txt. The cache entry KT_SUBDIRS can name a subset (a quicker
# build of one area while another is being written); empty, the default, builds every folder of
# the list, so a folder added to the list later joins an existing build folder at its next
# configure as well. Build folders configured before this rule kept the whole list of that time
# (KT_LEGACY_ALL_SUBDIRS) as their choice; that value counts as empty.
# Tested by Build.NewTopLevelFolderJoinsAnExistingBuildFolder (cmake/tests/top_level_folders_test.cmake).
function(kt_add_top_level_folders)
  set(KT_SUBDIRS "" CACHE STRING "Top-level folders to build (empty: all)")
  if(DEFINED KT_LEGACY_ALL_SUBDIRS AND KT_SUBDIRS STREQUAL "${KT_LEGACY_ALL_SUBDIRS}")
    set(KT_SUBDIRS "" CACHE STRING "Top-level folders to build (empty: all)" FORCE)
  endif()
  set(chosen "${KT_SUBDIRS}")
  if(chosen STREQUAL "")
    set(chosen "${KT_ALL_SUBDIRS}")
  endif()
  foreach(dir IN LISTS KT_ALL_SUBDIRS)
    if(dir IN_LIST chosen AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

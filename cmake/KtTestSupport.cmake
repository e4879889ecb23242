# kt_test_support(<name> [SOURCES ...] [LINKS ...] [INCLUDE <dir>...])
# A library of the fixtures and helpers that tests of several folders share (a stand-in host, a
# scene on a fake clock, kinetra started as a process, input through XTest). Tests link it
# (kt_test LIBS) instead of compiling the fixture's files or adding its folder to their include
# path: it brings its include folders (INCLUDE; default: the folder's tests/) and what it links.
# Without SOURCES it is a header-only (INTERFACE) library. It is built only for what links it.
function(kt_test_support name)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS;INCLUDE" ${ARGN})
  set(include ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  if(A_INCLUDE)
    set(include ${A_INCLUDE})
  endif()
  if(NOT A_SOURCES)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${include})
    target_link_libraries(${name} INTERFACE ${A_LINKS})
    return()
  endif()
  add_library(${name} STATIC EXCLUDE_FROM_ALL ${A_SOURCES})
  kt_target_defaults(${name})
  target_include_directories(${name} PUBLIC ${include})
  target_link_libraries(${name} PUBLIC ${A_LINKS})
  if(TARGET GTest::gtest)
    target_link_libraries(${name} PUBLIC GTest::gtest GTest::gmock)
  endif()
endfunction()

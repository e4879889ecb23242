# Shared build rules of the project's own code.

# Warnings as errors on project code only (never on dependencies' headers: they are SYSTEM).
option(KT_WERROR "Treat warnings as errors" ON)
set(KT_WARNINGS -Wall -Wextra)
if(KT_WERROR)
  list(APPEND KT_WARNINGS -Werror)
endif()

if(KT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Unity builds (the sanitizer build of CI): each target's sources are compiled in batches of
# KT_UNITY_BATCH_SIZE, so that the heavy headers (the scene graph, the test framework) are
# parsed and their templates instantiated once per batch, not once per file. The names a source
# file keeps to itself (anonymous namespace, static) must therefore be unique within its target;
# a batch that does not compile is compiled again in halves, down to single sources
# (scripts/unity-compile, the compiler launcher, says which), so a clash costs time, never the
# build. Set before any
# target exists.
option(KT_UNITY_BUILD "Compile each target's sources in batches" OFF)
set(KT_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of a unity build")
if(KT_UNITY_BUILD)
  # A source included into a batch counts as a header to the compiler, which then takes a class
  # of the source with a member of the source's anonymous namespace for one that every includer
  # would see differently; within a batch it is not (gcc's warning).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND KT_WARNINGS -Wno-subobject-linkage)
  endif()
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${KT_UNITY_BATCH_SIZE})
  set(CMAKE_C_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/scripts/unity-compile ${CMAKE_C_COMPILER_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/scripts/unity-compile
      ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

# One CTest test per Google Test suite instead of one per test case (the sanitizer build of
# CI): every case still runs, the cases of a suite in one process (cmake/KtTestSuites.cmake).
option(KT_TEST_PER_SUITE "Register one CTest test per Google Test suite" OFF)

# kt_target_defaults(<target>): warnings and include rules every project target gets.
function(kt_target_defaults target)
  target_compile_options(${target} PRIVATE ${KT_WARNINGS})
endfunction()

# kt_library(<name> <STATIC|SHARED|MODULE> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...]
#            [INCLUDE <dir>] [OUTPUT_NAME <name>])
# A library with include/ as its public include folder (when it exists).
# MODULE-like plug-ins that are loaded by a Windows-style module name ("WirefeedU.dll") get
# OUTPUT_NAME and no "lib" prefix, so that the module-name rule finds "<name>.so".
function(kt_library name kind)
  cmake_parse_arguments(A "" "OUTPUT_NAME;INCLUDE" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} ${kind} ${A_SOURCES})
  kt_target_defaults(${name})
  set(inc ${CMAKE_CURRENT_SOURCE_DIR}/include)
  if(A_INCLUDE)
    set(inc ${A_INCLUDE})
  endif()
  if(EXISTS ${inc})
    target_include_directories(${name} PUBLIC ${inc})
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  if(A_PUBLIC_LIBS)
    target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS})
  endif()
  if(A_PRIVATE_LIBS)
    target_link_libraries(${name} PRIVATE ${A_PRIVATE_LIBS})
  endif()
  if(A_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${A_OUTPUT_NAME})
  endif()
  if(NOT kind STREQUAL "STATIC" AND NOT (KT_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    # Undefined symbols in a shared library are a build error, not a load-time surprise.
    # (Not with clang's sanitizers: their runtime is linked into the program, not the library.)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# kt_test(<name> SOURCES ... LIBS ... [LABELS ...] [OWN_DISPLAY] [SERIAL] [RESOURCE_LOCK lock]
#         [KNOWN_LEAKS pattern...])
# A Google Test executable registered with CTest, one CTest test per test case.
# OWN_DISPLAY: each test runs on an X server of its own (tests that drive the pointer and keyboard).
# SERIAL: the tests run one at a time (RUN_SERIAL), only for tests that share something that
# cannot be had twice; say what in a comment where it is used.
# RESOURCE_LOCK: the tests hold the named CTest resource lock: no two tests that name the same
# lock run at the same time (its own tests included), every other test still runs beside them.
# For tests that each load the machine so that two of them side by side starve each other.
# KNOWN_LEAKS: leak-check suppressions (scripts/lsan.supp syntax) for this executable only, each
# a fault that is known and named in docs/known-leaks.md; every other test keeps the full check.
function(kt_test name)
  cmake_parse_arguments(A "OWN_DISPLAY;SERIAL" "RESOURCE_LOCK" "SOURCES;LIBS;LABELS;KNOWN_LEAKS"
                        ${ARGN})
  if(NOT KT_BUILD_TESTS)
    # A placeholder that is never built, so that folders may set properties on their tests.
    add_executable(${name} EXCLUDE_FROM_ALL ${A_SOURCES})
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  kt_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  set(labels unit)
  if(A_LABELS)
    set(labels ${A_LABELS})
  endif()
  set(extra_properties)
  if("display" IN_LIST labels)
    # Tests with real OpenGL contexts: the leak check at exit does not scan thread-local
    # storage. The sanitizer runtime guesses the bounds of the dynamic thread-local blocks of
    # dlopen()ed modules (the Mesa driver and its LLVM) from the memory in front of them, and
    # now and then the guess is a range that crashes the leak check ("Tracer caught signal 11").
    # Heap, globals, stacks and registers are still scanned. See docs/rendering.md.
    list(APPEND extra_properties ENVIRONMENT_MODIFICATION "LSAN_OPTIONS=string_append::use_tls=0")
  endif()
  set(own_display)
  if(A_OWN_DISPLAY)
    # Tests that drive a display's one pointer and keyboard (XTest) must not share it: a window
    # of a test running beside them would take their input. Each runs on an X server of its own
    # (scripts/with-display --own), so they run side by side like every other test. The data
    # they stream goes over free ports the system gives (kt/base/free_port.h), and every run of
    # the program gets network ports of its own (kinetra_process.h), never the defaults.
    set(own_display ${PROJECT_SOURCE_DIR}/scripts/with-display --own)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${own_display})
  endif()
  if(A_SERIAL)
    list(APPEND extra_properties RUN_SERIAL TRUE)
  endif()
  set(resource_lock_property)
  if(A_RESOURCE_LOCK)
    set(resource_lock_property RESOURCE_LOCK ${A_RESOURCE_LOCK})
  endif()
  if(A_KNOWN_LEAKS)
    # The last suppressions= of LSAN_OPTIONS wins: the list is the project's plus these.
    file(READ ${PROJECT_SOURCE_DIR}/scripts/lsan.supp supp)
    foreach(pattern IN LISTS A_KNOWN_LEAKS)
      string(APPEND supp "leak:${pattern}\n")
    endforeach()
    file(WRITE ${CMAKE_BINARY_DIR}/lsan-${name}.supp "${supp}")
    list(APPEND extra_properties ENVIRONMENT_MODIFICATION
         "LSAN_OPTIONS=string_append::suppressions=${CMAKE_BINARY_DIR}/lsan-${name}.supp")
  endif()
  if(KT_TEST_PER_SUITE)
    # One CTest test per suite, registered when CTest starts (cmake/KtTestSuites.cmake).
    set(env "KT_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    set(env_modification)
    set(serial FALSE)
    foreach(item IN LISTS extra_properties)
      if(item STREQUAL "RUN_SERIAL")
        set(serial TRUE)
      elseif(NOT item STREQUAL "ENVIRONMENT_MODIFICATION" AND NOT item STREQUAL "TRUE")
        list(APPEND env_modification "${item}")
      endif()
    endforeach()
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
    file(GENERATE OUTPUT ${include_file} CONTENT
"set(KT_TEST_EXE [==[$<TARGET_FILE:${name}>]==])
set(KT_TEST_TARGET ${name})
set(KT_TEST_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.txt]==])
set(KT_TEST_WORKDIR [==[${CMAKE_BINARY_DIR}/bin]==])
set(KT_TEST_TIMEOUT 900)
set(KT_TEST_LABELS [==[${labels}]==])
set(KT_TEST_ENV [==[${env}]==])
set(KT_TEST_ENV_MODIFICATION [==[${env_modification}]==])
set(KT_TEST_LAUNCHER [==[${own_display}]==])
set(KT_TEST_SERIAL ${serial})
set(KT_TEST_RESOURCE_LOCK [==[${A_RESOURCE_LOCK}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/KtTestSuites.cmake]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    PROPERTIES LABELS "${labels}" TIMEOUT 300 ENVIRONMENT "KT_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
               ${extra_properties} ${resource_lock_property})
  # Tests find the build's programs and plug-ins next to their own executable (<build>/bin).
endfunction()

# kt_add_subfolders([ORDER a b c]): adds every direct subfolder that has a CMakeLists.txt,
# the named ones first in the given order, the rest alphabetically.
function(kt_add_subfolders)
  cmake_parse_arguments(A "" "" "ORDER" ${ARGN})
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} LIST_DIRECTORIES true
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  set(ordered ${A_ORDER})
  foreach(child IN LISTS children)
    if(NOT child IN_LIST ordered)
      list(APPEND ordered ${child})
    endif()
  endforeach()
  foreach(child IN LISTS ordered)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Fuzzing build (clang only): every library gets coverage instrumentation; the fuzz targets in
# fuzz/ link libFuzzer's main.
if(KT_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The program's heap: kinetra (and the benchmarks that measure its paths) allocate through
# mimalloc instead of the C library's malloc. Freeing a large scene with the C library's heap
# took twice as long and grew faster than the scene (each freed block merged with its free
# neighbours, whose places in the free lists lie all over a heap three times as large);
# mimalloc frees into the block's own page. Not with the sanitizers or the fuzzers, whose
# runtimes bring their own malloc.
option(KT_MIMALLOC "Link the program with the mimalloc allocator" ON)
if(KT_MIMALLOC AND NOT KT_SANITIZE AND NOT KT_BUILD_FUZZ)
  find_package(mimalloc REQUIRED)
  set(KT_PROGRAM_HEAP_MIMALLOC ON)
else()
  set(KT_PROGRAM_HEAP_MIMALLOC OFF)
endif()

# kt_program_heap(<target>): <target> (a program) allocates as kinetra does. The library is
# linked even though nothing names it (its malloc replaces the C library's for the whole
# process, the plug-ins it loads included).
function(kt_program_heap target)
  if(KT_PROGRAM_HEAP_MIMALLOC)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:KT_NO_AS_NEEDED,mimalloc>")
  endif()
endfunction()
set(CMAKE_LINK_LIBRARY_USING_KT_NO_AS_NEEDED
    "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_KT_NO_AS_NEEDED_SUPPORTED TRUE)

# kt_optional_dependencies(<target> <dep>...): <target> depends on each <dep> that exists when the
# whole tree has been configured (targets of folders left out of KT_SUBDIRS are skipped).
function(kt_optional_dependencies target)
  foreach(dep IN LISTS ARGN)
    if(TARGET ${target} AND TARGET ${dep})
      add_dependencies(${target} ${dep})
    endif()
  endforeach()
endfunction()

# kt_test_support(): libraries of the fixtures that tests of several folders share.
include(${CMAKE_CURRENT_LIST_DIR}/KtTestSupport.cmake)

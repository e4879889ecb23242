# kt_com_component(<target> CLSID <{clsid}> PROGID <progid>... )
# Lists a class of a component library (a shared library exporting DllGetClassObject and
# DllCanUnloadNow) in the class registry of the component folder: writes
# <bin>/com-registry/<target>-<clsid>.reg with one line per ProgID ("{clsid} ProgID file").
# Call it once per class of the library.
function(kt_com_component target)
  cmake_parse_arguments(A "" "CLSID" "PROGID" ${ARGN})
  if(NOT A_CLSID)
    message(FATAL_ERROR "kt_com_component(${target}): CLSID missing")
  endif()
  string(TOUPPER "${A_CLSID}" clsid)
  if(NOT clsid MATCHES "^{[0-9A-F]+-[0-9A-F]+-[0-9A-F]+-[0-9A-F]+-[0-9A-F]+}$")
    message(FATAL_ERROR "kt_com_component(${target}): CLSID must read {XXXXXXXX-XXXX-...}")
  endif()
  string(REGEX REPLACE "[{}]" "" clsid_plain "${clsid}")
  set(progids ${A_PROGID})
  if(NOT progids)
    set(progids "-")
  endif()
  set(content "# Written by kt_com_component for ${target}.\n")
  foreach(progid IN LISTS progids)
    string(APPEND content "${clsid} ${progid} $<TARGET_FILE_NAME:${target}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bin/com-registry/${target}-${clsid_plain}.reg
       CONTENT "${content}")
endfunction()

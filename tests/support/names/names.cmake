# tessaro_add_names_test(NAME SOURCES a.cpp ... LIBS x ... [SILENT]): a suite that looks names
# up. ctest starts the suite's name services around it (names.sh: dnsmasq and a silent
# responder on port 53 of loopback addresses of their own, and a hosts file); the cases find
# them through TESSARO_NAMES_DIR (names.h), and before the first case the native provider is
# pointed at them (TESSARO_NAMESERVER, TESSARO_HOSTS). Under Wine the executable runs in a mount
# namespace whose /etc/hosts and /etc/resolv.conf are the suite's (names_wine.sh); SILENT names
# the silent responder there instead of dnsmasq.
set(TESSARO_NAMES_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")

function(tessaro_add_names_test name)
  cmake_parse_arguments(T "SILENT" "" "SOURCES;LIBS" ${ARGN})
  set(state ${CMAKE_CURRENT_BINARY_DIR}/${name}.names)
  set(fixture ${name}_names)
  add_test(NAME ${name}.names.start COMMAND bash ${TESSARO_NAMES_DIR}/names.sh start ${state})
  add_test(NAME ${name}.names.stop COMMAND bash ${TESSARO_NAMES_DIR}/names.sh stop ${state})
  set_tests_properties(${name}.names.start PROPERTIES FIXTURES_SETUP ${fixture} TIMEOUT 60)
  set_tests_properties(${name}.names.stop PROPERTIES FIXTURES_CLEANUP ${fixture} TIMEOUT 60)

  add_executable(${name} ${T_SOURCES} ${TESSARO_NAMES_DIR}/names.cpp)
  target_include_directories(${name} PRIVATE ${TESSARO_NAMES_DIR})
  target_link_libraries(${name} PRIVATE tessaro_testsupport ${T_LIBS})
  if(WIN32)
    set(resolver dns)
    if(T_SILENT)
      set(resolver silent)
    endif()
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
      "bash;${TESSARO_NAMES_DIR}/names_wine.sh;${state};${resolver}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED ${fixture}
               ENVIRONMENT "TESSARO_NAMES_DIR=${state}")
endfunction()

# tessaro_add_peer_test(NAME SOURCES a.cpp ... LIBS x ... PEERS smtp nginx ...): a suite that
# talks to real servers. ctest starts the servers before the suite's cases (a fixture set-up
# test that runs peers.sh natively, so a Windows suite under Wine is served too) and stops them
# after the last one. The cases find them through TESSARO_PEERS_DIR (peers/peers.h).
set(TESSARO_PEERS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/peers.sh CACHE INTERNAL "")

function(tessaro_add_peer_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PEERS" ${ARGN})
  set(state ${CMAKE_CURRENT_BINARY_DIR}/${name}.peers)
  set(fixture ${name}_peers)
  add_test(NAME ${name}.peers.start
    COMMAND bash ${TESSARO_PEERS_SCRIPT} start ${state} ${T_PEERS})
  add_test(NAME ${name}.peers.stop COMMAND bash ${TESSARO_PEERS_SCRIPT} stop ${state})
  set_tests_properties(${name}.peers.start PROPERTIES FIXTURES_SETUP ${fixture} TIMEOUT 120)
  set_tests_properties(${name}.peers.stop PROPERTIES FIXTURES_CLEANUP ${fixture} TIMEOUT 60)

  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE tessaro_testsupport ${T_LIBS})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED ${fixture}
               ENVIRONMENT "TESSARO_PEERS_DIR=${state}")
endfunction()

# The update server of these tests: a real nginx on loopback, started once for the run. The tests
# find its port and document root in <build>/nginx (beside bin/). It also serves TLS on one port
# per certificate made for the run in <build>/tls (tests/support/make_certs.sh).
set(ORVEX_TLS_DIR ${CMAKE_BINARY_DIR}/tls)
set(ORVEX_TLS_PORTS)
foreach(name good unknown wrongname expired)
  list(APPEND ORVEX_TLS_PORTS ${name} ${ORVEX_TLS_DIR}/${name}.pem ${ORVEX_TLS_DIR}/${name}.key)
endforeach()
add_test(NAME update_server_certs COMMAND ${CMAKE_SOURCE_DIR}/tests/support/make_certs.sh ${ORVEX_TLS_DIR})
add_test(NAME update_server_start COMMAND ${CMAKE_SOURCE_DIR}/scripts/nginx.sh start ${CMAKE_BINARY_DIR}/nginx ${ORVEX_TLS_PORTS})
add_test(NAME update_server_stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/nginx.sh stop ${CMAKE_BINARY_DIR}/nginx)
set_tests_properties(update_server_certs PROPERTIES FIXTURES_SETUP update_server)
set_tests_properties(update_server_start PROPERTIES FIXTURES_SETUP update_server DEPENDS update_server_certs)
set_tests_properties(update_server_stop PROPERTIES FIXTURES_CLEANUP update_server)
# Redirecting servers beside it (tests/update_e2e/redirect_server.sh), one on a second loopback
# host: part of the same fixture.
add_test(NAME redirect_server_start COMMAND ${CMAKE_CURRENT_LIST_DIR}/redirect_server.sh start
         ${CMAKE_BINARY_DIR}/nginx-redirect ${CMAKE_BINARY_DIR}/nginx ${ORVEX_TLS_DIR})
add_test(NAME redirect_server_stop COMMAND ${CMAKE_CURRENT_LIST_DIR}/redirect_server.sh stop
         ${CMAKE_BINARY_DIR}/nginx-redirect)
set_tests_properties(redirect_server_start PROPERTIES FIXTURES_SETUP update_server
                     DEPENDS update_server_start)
set_tests_properties(redirect_server_stop PROPERTIES FIXTURES_CLEANUP update_server)
# A squid in front of them (tests/update_e2e/proxy_server.sh): part of the same fixture.
add_test(NAME proxy_server_start COMMAND ${CMAKE_CURRENT_LIST_DIR}/proxy_server.sh start
         ${CMAKE_BINARY_DIR}/squid)
add_test(NAME proxy_server_stop COMMAND ${CMAKE_CURRENT_LIST_DIR}/proxy_server.sh stop
         ${CMAKE_BINARY_DIR}/squid)
set_tests_properties(proxy_server_start PROPERTIES FIXTURES_SETUP update_server)
set_tests_properties(proxy_server_stop PROPERTIES FIXTURES_CLEANUP update_server)
# Real launcher runs against real servers: labelled slow (`ctest -LE slow` runs the rest).
# A higher COST starts them first, so the quick tests fill the waits instead of queueing behind.
set(ORVEX_EXTRA_PROPERTIES FIXTURES_REQUIRED update_server LABELS slow COST 100)
# The signed-update cases also need the keys of the trust_material fixture (tests/updater/):
# the server's start pulls it in, so every test of the server has them.
set_tests_properties(update_server_start PROPERTIES FIXTURES_REQUIRED trust_material)

# Killing the launcher at every point of an install (Linux: strace's fault injection).
if(NOT WIN32)
  add_test(NAME UpdateCrashPoints COMMAND ${CMAKE_CURRENT_LIST_DIR}/crash_points.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(UpdateCrashPoints PROPERTIES FIXTURES_REQUIRED update_server TIMEOUT 600 LABELS slow COST 1000
                       SKIP_RETURN_CODE 77)
endif()
# scripts/publish.sh run for real: a script for the publisher's Linux box, so Linux only.
if(NOT WIN32)
  add_test(NAME PublishScript COMMAND ${CMAKE_CURRENT_LIST_DIR}/publish_script.sh)
  set_tests_properties(PublishScript PROPERTIES TIMEOUT 120)
endif()
set(ORVEX_TEST_USES launcher)
# A libcairo.so.2 without a single entry point, for the launcher run that must do without it.
if(NOT WIN32)
  add_library(orvex_hollow_cairo SHARED ${CMAKE_SOURCE_DIR}/tests/support/empty.cpp)
  set_target_properties(orvex_hollow_cairo PROPERTIES OUTPUT_NAME cairo SOVERSION 2
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/hollow-libs)
endif()

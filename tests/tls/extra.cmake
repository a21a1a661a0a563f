set(ORVEX_EXTRA_PROPERTIES FIXTURES_REQUIRED update_server)
# TLS is tested through the HTTP client that uses it.
set(ORVEX_TEST_USES http)

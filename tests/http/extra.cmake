# The client's tests run it on the shell's application loop.
set(ORVEX_TEST_USES shell)

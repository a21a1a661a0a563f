# The launcher run end to end: real 1 s start timers and 10 s watchdog ticks. Labelled so the
# fast set runs alone with `ctest -LE slow`.
# A higher COST starts them first, so the quick tests fill the waits instead of queueing behind.
set(ORVEX_EXTRA_PROPERTIES LABELS slow COST 100)
# The launcher runs as a program of its own: the tests need only the platform beneath it.
set(ORVEX_TEST_USES platform)

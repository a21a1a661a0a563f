# The system proxy's test writes the Internet settings of the whole Wine prefix, which every
# launcher under test reads: under Wine it runs alone, never beside another launcher.
set(ORVEX_EXTRA_PROPERTIES FIXTURES_REQUIRED update_server LABELS slow COST 100)
if(WIN32)
  list(APPEND ORVEX_EXTRA_PROPERTIES RUN_SERIAL TRUE)
endif()

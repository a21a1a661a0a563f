# The Windows installer package and Authenticode signing: scripts/package.sh and scripts/sign.sh
# run on the built launcher. Windows build only: the package is installed, started, upgraded and
# removed under Wine, in a prefix of the test's own so no other test's prefix is disturbed. Each
# skips (77) with the missing tool named when wixl, osslsigncode or Wine is not installed.
if(WIN32)
  foreach(check install_cycle package_inputs sign_check)
    add_test(NAME Package.${check}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/${check}.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/bin)
    # Mostly waiting (on Wine, on the launcher's timers): a higher COST starts them first.
    set_tests_properties(Package.${check} PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77 LABELS slow
                         COST 100)
  endforeach()
  # Making its own prefix and running the launcher twice takes longest of all.
  set_tests_properties(Package.install_cycle PROPERTIES COST 1000)
endif()

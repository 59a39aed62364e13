# Included by ctest after the tests are discovered: tests that keep more
# than one core busy (several processes, or an engine running faster than
# real time beside the test) tell ctest how many, so that `ctest -j N`
# does not run more at once than the machine has cores for.
set(ruru_test_processors
  "/RuruStreamsToFiles\\." 2
  "/RuruStuckStop\\." 2
  "^RuruTerminal\\.ACommandThatIgnoresTheStop" 2)
list(LENGTH ruru_test_processors ruru_rows)
math(EXPR ruru_last "${ruru_rows} - 1")
foreach(test IN LISTS test_host_TESTS)
  foreach(k RANGE 0 ${ruru_last} 2)
    math(EXPR ruru_count "${k} + 1")
    list(GET ruru_test_processors ${k} ruru_pattern)
    list(GET ruru_test_processors ${ruru_count} ruru_processors)
    if(test MATCHES "${ruru_pattern}")
      set_tests_properties(${test} PROPERTIES PROCESSORS ${ruru_processors})
    endif()
  endforeach()
endforeach()

# The processors a test keeps busy at once (ctest's PROCESSORS), so that
# `ctest -j N` runs no more at once than N processors hold, and its seconds
# (ctest's COST), so that a fresh build directory, which has no timings yet,
# starts the longest tests first instead of leaving them to the end.
#
# Each row: a regular expression on the test's name, the processors, the
# seconds. The first row that matches counts; a test no row matches keeps
# one processor. PROCESSORS above ctest's -j counts as all of them.
#
# Basis: under load each process a test keeps running competes for the
# processors on its own, so the figure is the processes a test runs at once
# that draw, play or serve (the application with its engine, Xvfb, the
# game's server, PostgreSQL); a process that mostly waits (a test's own
# driver, a scripted loopback server, xdotool) counts with the one it
# drives. Their CPU seconds, measured alone and beside others at load 80-90
# in the release build (/usr/bin/time over ctest, children included), put
# each between 2 and 57 s over 25-400 s of wall time: the machine's load,
# not their own work, sets their length. The seconds below are their wall
# times at that load, heaviest first.
set(RURU_TEST_LOADS
  # four instances of the application and the game's server (the
  # arena layer's own ArenaSession cases are in-process and light)
  "^ArenaSession\\.ThreeJudges"                                         5 300
  # two instances, the game's server and its judges
  "^EndToEnd\\."                                                        3 300
  # the application against the game's server
  "(^|/)(HostScreens|HostScreensTour|WorldText|ArenaWaiting)\\."        2 200
  # the application with its engine, its sound and pictures checked after
  "^PlaySession\\."                                                     2 100
  # the application against a scripted loopback server, or reading a
  # large list on a worker while its frames go on
  "^(ScriptedArena|HostileInput)\\.|^HostileServer\\.Replies"           2 80
  # the application under Xvfb
  "^(WindowInput|HostSignalsWindow)\\.|/WindowUnderXvfb\\."            2 60
  # many runs at once, most on a display of their own
  "^AppQuit\\.(a_signal_ends|closing_the_window)"                       8 150
  "^AppQuit\\.(a_close_at_any_moment|a_window_run_of_a_few_frames)"     6 100
  "^AppQuit\\."                                                         2 60
  # two run.sh, two games and a server each
  "^RunScriptPlayersOfTheirOwn\\."                                      4 60
  # two run.sh, two games and the game's server they share
  "^RunScriptSharedServer\\."                                           3 60
  # run.sh, the application and the game's server
  "^RunScript(Readme)?\\."                                              2 40
  # the engine's command with its audio thread running faster than real
  # time beside the test, or a command it started
  "/RuruStreamsToFiles\\.|/RuruStuckStop\\.|^RuruTerminal\\.ACommandThatIgnoresTheStop" 2 30
  # the engine's command compiling one file 300 times (a minute under the
  # sanitizers)
  "(^|/)RuruClassStatics\\."                                         1 60
  # the game's server and its clients; on PostgreSQL, its cluster too
  "^Server\\.postgres\\."                                              3 300
  # the game's server and its clients from thousands of addresses (on
  # PostgreSQL, its cluster too)
  "^Server\\.(claimed_devices|registration_floods|neighbours)"         3 80
  # the server reading 80 trickled bodies (2.6 MB a second) beside
  # players' uploads; 48 guessers at once
  "^Server\\.(slow_links|guesses_from_many)"                           3 120
  "^Server\\."                                                          2 60
)

function(ruru_apply_test_loads)
  foreach(test IN LISTS ARGN)
    set(rows ${RURU_TEST_LOADS})
    while(rows)
      list(POP_FRONT rows pattern processors seconds)
      if(test MATCHES "${pattern}")
        set_tests_properties("${test}" PROPERTIES PROCESSORS ${processors} COST ${seconds})
        break()
      endif()
    endwhile()
  endforeach()
endfunction()

if(CMAKE_PROJECT_NAME)
  # Configuring: the tests added so far, then this file again once ctest has
  # discovered the executables' cases (it must be the last include file).
  get_property(added DIRECTORY PROPERTY TESTS)
  ruru_apply_test_loads(${added})
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_LIST_FILE})
else()
  # In ctest: each executable's discovered cases are in <target>_TESTS.
  get_cmake_property(variables VARIABLES)
  list(FILTER variables INCLUDE REGEX "^test_.+_TESTS$")
  foreach(discovered IN LISTS variables)
    ruru_apply_test_loads(${${discovered}})
  endforeach()
endif()

# Writes OUTPUT: one CTest entry PREFIX.<function> for each test function that PROGRAM lists.
# Run after PROGRAM is built: cmake -D PROGRAM=... -D PREFIX=... -D OUTPUT=... -D TIMEOUT=... -D LABELS=... -P
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(COMMAND ${PROGRAM} -functions
    OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} -functions failed (${status}):\n${listing}")
endif()
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" functions "${listing}")
set(tests "")
foreach(function IN LISTS functions)
    string(REPLACE "()" "" function "${function}")
    string(APPEND tests
        "add_test([=[${PREFIX}.${function}]=] [==[${PROGRAM}]==] [=[${function}]=])\n"
        "set_tests_properties([=[${PREFIX}.${function}]=] PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen "
        "TIMEOUT ${TIMEOUT} LABELS ${LABELS})\n")
endforeach()
if(tests STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} lists no test function")
endif()
file(WRITE ${OUTPUT} "${tests}")

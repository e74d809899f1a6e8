# Run by CTest before it runs the tests (TEST_INCLUDE_FILES): lists a test program's suites into
# a file of add_test() lines, one entry per suite, again whenever the program is newer than that
# file. Input variables: PROGRAM, SUITES_FILE, TEST_ENVIRONMENT, SUITE_TIMEOUT.
function(quillo_list_suites)
    if(EXISTS "${SUITES_FILE}" AND NOT "${PROGRAM}" IS_NEWER_THAN "${SUITES_FILE}")
        return()
    endif()
    foreach(variable IN LISTS TEST_ENVIRONMENT)
        if(variable MATCHES "^([^=]+)=(.*)$")
            set(ENV{${CMAKE_MATCH_1}} "${CMAKE_MATCH_2}")
        endif()
    endforeach()
    execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
        OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
    if(NOT status EQUAL 0)
        file(WRITE "${SUITES_FILE}" "add_test([==[${PROGRAM}_NOT_LISTED]==] [==[${PROGRAM}_NOT_LISTED]==])\n")
        message(WARNING "Could not list the tests of ${PROGRAM}: ${status}\n${errors}")
        return()
    endif()
    # Suites are the lines that do not start with a space: "Name." or "Name.  # TypeParam = …".
    string(REPLACE "\n" ";" lines "${listing}")
    set(content "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
            set(suite "${CMAKE_MATCH_1}")
            if(suite MATCHES "^DISABLED_")
                continue()
            endif()
            string(APPEND content
                "add_test([==[${suite}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
                "set_tests_properties([==[${suite}]==] PROPERTIES ENVIRONMENT [==[${TEST_ENVIRONMENT}]==]"
                # The test main's status when every case skipped.
                " TIMEOUT ${SUITE_TIMEOUT} SKIP_RETURN_CODE 77)\n")
        endif()
    endforeach()
    file(WRITE "${SUITES_FILE}" "${content}")
endfunction()

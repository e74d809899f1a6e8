# Runs one fuzzer for its share of the test run: its seeds, then mutations from a fixed seed until
# RUNS are done or its time is up. The time is SECONDS with eight or more cores and a proportional
# share with fewer, so the fuzzers take the same part of a test run on any machine.
#   cmake -DFUZZER=<program> -DRUNS=<n> -DSECONDS=<s> -DMAX_LEN=<n> -DCORPUS=<dir> -DSEEDS=<dir>
#         -DARTIFACTS=<prefix> -P RunBounded.cmake
execute_process(COMMAND nproc OUTPUT_VARIABLE cores OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT cores MATCHES "^[0-9]+$" OR cores LESS 1)
    set(cores 1)
elseif(cores GREATER 8)
    set(cores 8)
endif()
math(EXPR seconds "(${SECONDS} * ${cores} + 7) / 8")
message(STATUS "${cores} cores: at most ${RUNS} runs or ${seconds} s")
execute_process(
    COMMAND ${FUZZER} -seed=1 -runs=${RUNS} -max_total_time=${seconds} -max_len=${MAX_LEN}
        -create_missing_dirs=1 -artifact_prefix=${ARTIFACTS} -print_final_stats=1 ${CORPUS} ${SEEDS}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the fuzzer failed: ${result}")
endif()

# The linker: mold when the compiler can use it, else lld, else the compiler's default (GNU ld).
# Test programs are large and linked often; mold and lld link them in a fraction of ld's time.
set(QUILLO_LINKER auto CACHE STRING "Linker: auto (mold, lld or bfd, the first found), mold, lld or bfd")
set_property(CACHE QUILLO_LINKER PROPERTY STRINGS auto mold lld bfd)

include(CheckLinkerFlag)

function(quillo_linker_works name out)
    check_linker_flag(CXX -fuse-ld=${name} QUILLO_LINKER_${name}_WORKS)
    set(${out} ${QUILLO_LINKER_${name}_WORKS} PARENT_SCOPE)
endfunction()

if(QUILLO_LINKER STREQUAL "auto")
    set(quillo_linker bfd)
    foreach(candidate mold lld)
        quillo_linker_works(${candidate} works)
        if(works)
            set(quillo_linker ${candidate})
            break()
        endif()
    endforeach()
elseif(QUILLO_LINKER MATCHES "^(mold|lld|bfd)$")
    set(quillo_linker ${QUILLO_LINKER})
    quillo_linker_works(${quillo_linker} works)
    if(NOT works)
        message(FATAL_ERROR "The compiler cannot link with -fuse-ld=${quillo_linker}")
    endif()
else()
    message(FATAL_ERROR "QUILLO_LINKER is auto, mold, lld or bfd, not '${QUILLO_LINKER}'")
endif()

message(STATUS "Linker: ${quillo_linker}")
add_link_options(-fuse-ld=${quillo_linker})

# What a start pays for: every library in a program's NEEDED list is mapped, relocated and
# searched by each symbol lookup, so a library nothing uses stays out (--as-needed); -O1 gives
# the shared objects built here smaller symbol hash chains.
add_link_options(LINKER:--as-needed LINKER:-O1)
# The optimised builds keep only the code and data a program reaches (a smaller file, fewer
# pages to map and relocate) and export nothing they do not mean to. The debug builds (the test
# build among them) stay as they are: their objects are shared through the compiler cache.
set(quillo_optimised $<NOT:$<CONFIG:Debug>>)
add_compile_options($<${quillo_optimised}:-ffunction-sections> $<${quillo_optimised}:-fdata-sections>
    $<${quillo_optimised}:-fvisibility=hidden> $<${quillo_optimised}:-fvisibility-inlines-hidden>)
add_link_options($<${quillo_optimised}:LINKER:--gc-sections>)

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

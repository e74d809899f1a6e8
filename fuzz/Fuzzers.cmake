# Every fuzzer: its sources (relative to fuzz/), what it links, its seeds in seeds/<name>/, and its
# share of `make test`: RUNS mutations or SECONDS, whichever ends first. SECONDS is the share on
# eight cores or more and shrinks with fewer (RunBounded.cmake): together the fuzzers stay within
# five CPU minutes of the test run on eight cores and within the same wall time on two.

# The M8 display stream: the decoder, the framebuffer and the fonts.
quillo_fuzzer(display
    SOURCES M8DisplayFuzzer.cpp ../src/remote/M8DisplayProtocol.cpp ../src/remote/M8Framebuffer.cpp
        ../src/remote/M8Fonts.cpp
    LIBRARIES Qt6::Gui
    RUNS 200000 SECONDS 60 MAX_LEN 16384)
if(TARGET display_fuzzer)
    # Comparison tracing guides the fuzzer through the decoder; in the framebuffer's pixel loops
    # it would only cost a call per pixel.
    set_source_files_properties(../src/remote/M8Framebuffer.cpp PROPERTIES
        COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
endif()

# PowerPacker crunched files: the decruncher.
quillo_fuzzer(powerpacker
    SOURCES PowerPackerFuzzer.cpp ../src/chip/PowerPacker.cpp
    LIBRARIES Qt6::Core
    RUNS 200000 SECONDS 30 MAX_LEN 4096)

# SID tune files: the header reader.
quillo_fuzzer(sid_header
    SOURCES SIDHeaderFuzzer.cpp ../src/chip/SIDTune.cpp
    LIBRARIES Qt6::Core
    RUNS 200000 SECONDS 30 MAX_LEN 66000)

# Amiga disk images written from block records, and the module ripper they fall back to.
quillo_fuzzer(amiga_disk
    SOURCES AmigaDiskFuzzer.cpp ../src/chip/AmigaDisk.cpp ../src/chip/ModuleRipper.cpp
    LIBRARIES Qt6::Core
    RUNS 10000 SECONDS 30 MAX_LEN 20560)
quillo_fuzzer(module_ripper
    SOURCES ModuleRipperFuzzer.cpp ../src/chip/ModuleRipper.cpp
    LIBRARIES Qt6::Core
    RUNS 300000 SECONDS 30 MAX_LEN 16384)

# The ZIP reader and the gzip decoder: hostile archives read and extracted into a folder, and
# gzip members (the first byte picks which).
quillo_fuzzer(zip
    SOURCES ZipFuzzer.cpp ../src/chip/ZipArchive.cpp
    LIBRARIES Qt6::Core
    PACKAGES zlib
    RUNS 40000 SECONDS 30 MAX_LEN 32768)

# quillo-unpack: LHA archives unpacked into a folder, DMS archives into a disk image.
quillo_fuzzer(unpack_lha
    SOURCES UnpackLhaFuzzer.cpp ../helpers/unpack/LhaArchive.cpp ../helpers/unpack/UnpackListing.cpp
    PACKAGES liblhasa
    RUNS 20000 SECONDS 30 MAX_LEN 65536)
quillo_fuzzer(unpack_dms
    SOURCES UnpackDmsFuzzer.cpp ../helpers/unpack/DmsImage.cpp ../helpers/unpack/UnpackListing.cpp
    PACKAGES libancient
    RUNS 100000 SECONDS 30 MAX_LEN 65536)

# Archives written into a staging folder by the entry writer: ZIP files and Amiga disk images,
# plain and gzip-compressed.
quillo_fuzzer(archive_fill
    SOURCES ArchiveFillFuzzer.cpp ../src/chip/ArchiveFormats.cpp ../src/chip/UnpackHelper.cpp
        ../src/chip/ZipArchive.cpp ../src/chip/AmigaDisk.cpp ../src/chip/ModuleRipper.cpp
        ../src/core/FileOps.cpp ../src/core/PathRules.cpp ../src/core/UnicodeText.cpp
    LIBRARIES Qt6::Core
    PACKAGES zlib icu-uc
    RUNS 5000 SECONDS 30 MAX_LEN 32768)

# quillo-tfmx: TFMX song files parsed and two seconds of their first song played.
quillo_fuzzer(tfmx
    SOURCES TfmxFuzzer.cpp ../helpers/tfmx/TfmxPlayer.cpp ../helpers/common/HelperText.cpp
    RUNS 12000 SECONDS 30 MAX_LEN 8192)
if(TARGET tfmx_fuzzer)
    target_include_directories(tfmx_fuzzer PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../helpers/common
        ${CMAKE_CURRENT_SOURCE_DIR}/../helpers/tfmx)
endif()

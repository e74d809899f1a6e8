# Shared compile settings: every Quillo target links quillo_warnings.
# The targets of tests/ and bench/ are harnesses ("test", "bench"): their folders set
# QUILLO_SANITIZE_HARNESS, which sets the property on each target made there.
define_property(TARGET PROPERTY QUILLO_SANITIZE_HARNESS INITIALIZE_FROM_VARIABLE QUILLO_SANITIZE_HARNESS
    BRIEF_DOCS "test or bench: the sanitizer checks a harness's own code gets")
add_library(quillo_warnings INTERFACE)
target_compile_options(quillo_warnings INTERFACE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wold-style-cast -Winvalid-pch
    $<$<BOOL:${QUILLO_WERROR}>:-Werror>)
target_compile_definitions(quillo_warnings INTERFACE
    QT_NO_KEYWORDS QT_NO_URL_CAST_FROM_STRING QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_NO_FOREACH
    QUILLO_VERSION="${PROJECT_VERSION}")
if(QUILLO_SANITIZE STREQUAL "thread")
    target_compile_options(quillo_warnings INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(quillo_warnings INTERFACE -fsanitize=thread)
elseif(QUILLO_SANITIZE)
    # The test programs' own code is checked for UB without the null and alignment checks, which
    # instrument every access and take a third of a test file's compile time (a null access still
    # ends in AddressSanitizer's report); the benchmarks are never run in a sanitizer build, so
    # their code only needs AddressSanitizer's ABI. Our libraries keep every check.
    set(harness $<TARGET_PROPERTY:QUILLO_SANITIZE_HARNESS>)
    target_compile_options(quillo_warnings INTERFACE
        -fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
        $<$<STREQUAL:${harness},test>:-fno-sanitize=alignment$<COMMA>null>
        $<$<STREQUAL:${harness},bench>:-fno-sanitize=undefined>)
    target_link_options(quillo_warnings INTERFACE -fsanitize=address,undefined -fno-sanitize=vptr)
endif()

# Precompiled headers, built once per kind and reused by our targets (they share one set of
# compile options through quillo_warnings, which a reused header needs): Qt Core and the
# standard library for every target; Qt Widgets besides for the screens; GoogleTest besides for
# the test programs. Headers that test for optional Qt modules (QtTest/QTest checks
# QT_NETWORK_LIB, Qt Test its QT_TESTCASE_BUILDDIR) stay out, so one header serves targets that
# link different modules.
set(QUILLO_PCH_CORE
    <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QList> <QtCore/QHash>
    <QtCore/QDir> <QtCore/QFileInfo> <QtCore/QDateTime> <QtCore/QJsonDocument>
    <QtCore/QJsonObject> <QtCore/QJsonArray> <QtCore/QVariant> <QtCore/QLoggingCategory>
    <functional> <memory> <optional> <string> <vector> <mutex> <stop_token>)
set(QUILLO_PCH_GUI
    <QtGui/QPainter> <QtGui/QColor> <QtGui/QFont> <QtGui/QKeyEvent> <QtGui/QMouseEvent>
    <QtWidgets/QWidget> <QtWidgets/QApplication> <QtWidgets/QLabel> <QtWidgets/QPushButton>
    <QtWidgets/QBoxLayout> <QtWidgets/QDialog> <QtWidgets/QScrollArea>)
# Readable gtest output for Qt values rides in the test header, so every test file has it; it
# cannot be a second forced include, since GCC uses a precompiled header only when it comes first.
set(QUILLO_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>
    ${PROJECT_SOURCE_DIR}/tests/support/QtPrinters.h)

function(quillo_pch_host name)
    cmake_parse_arguments(ARG "" "" "LIBS;HEADERS" ${ARGN})
    add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_host.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Threads::Threads quillo_warnings)
    target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

quillo_pch_host(quillo_pch_host LIBS Qt6::Core HEADERS ${QUILLO_PCH_CORE})
quillo_pch_host(quillo_gui_pch_host LIBS Qt6::Widgets HEADERS ${QUILLO_PCH_CORE} ${QUILLO_PCH_GUI})

# quillo_pch(<target> [GUI] [TEST]): the shared header that fits the target.
function(quillo_pch target)
    cmake_parse_arguments(ARG "GUI;TEST" "" "" ${ARGN})
    set(host quillo)
    if(ARG_GUI)
        string(APPEND host _gui)
    endif()
    if(ARG_TEST)
        string(APPEND host _test)
    endif()
    target_precompile_headers(${target} REUSE_FROM ${host}_pch_host)
endfunction()

# Unity builds: a target compiles its files in batches, so the headers, Qt's templates and the
# inline code they bring are compiled once a batch instead of once a file. The libraries do so in
# the debug build with the tests and in the Makefile's app build (both of which CI makes from
# scratch); the package and benchmark builds compile file by file, so an optimised object there
# never depends on which files share its batch and an edit rebuilds one file.
set(quillo_unity_default OFF)
if(QUILLO_BUILD_TESTS AND CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(quillo_unity_default ON)
endif()
option(QUILLO_UNITY_LIBRARIES "Compile the libraries' files in batches" ${quillo_unity_default})
set(QUILLO_UNITY_LIBRARY_BATCH_SIZE 32 CACHE STRING "Library files per batch of a unity build")

# quillo_unity(<target> <batch size>): compile the target's files in batches of that size.
function(quillo_unity target batch_size)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch_size})
    # Types in anonymous namespaces are fine in a .cpp; included into a batch, GCC takes the file
    # for a header and warns when another type holds one.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# quillo_unity_library(<target>): batches for a library when the build asks for them.
function(quillo_unity_library target)
    if(QUILLO_UNITY_LIBRARIES)
        quillo_unity(${target} ${QUILLO_UNITY_LIBRARY_BATCH_SIZE})
    endif()
endfunction()

# quillo_library(<area> [GUI] [PUBLIC libs...] [PRIVATE libs...] SOURCES files...)
function(quillo_library area)
    cmake_parse_arguments(ARG "GUI" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
    add_library(quillo_${area} STATIC ${ARG_SOURCES})
    add_library(quillo::${area} ALIAS quillo_${area})
    target_include_directories(quillo_${area} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(quillo_${area} PUBLIC quillo_warnings ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
    quillo_unity_library(quillo_${area})
    if(ARG_GUI)
        quillo_pch(quillo_${area} GUI)
    else()
        quillo_pch(quillo_${area})
    endif()
endfunction()

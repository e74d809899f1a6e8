# Shared compile settings: every Quillo target links quillo_warnings.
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
    target_compile_options(quillo_warnings INTERFACE
        -fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer)
    target_link_options(quillo_warnings INTERFACE -fsanitize=address,undefined -fno-sanitize=vptr)
endif()

# Precompiled Qt and standard headers, built once and reused by all of our targets (they share
# one set of compile options through quillo_warnings, which a reused header needs).
add_library(quillo_pch_host OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_host.cpp)
target_link_libraries(quillo_pch_host PRIVATE Qt6::Core Threads::Threads quillo_warnings)
target_precompile_headers(quillo_pch_host PRIVATE
    <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QList> <QtCore/QHash>
    <QtCore/QDir> <QtCore/QFileInfo> <QtCore/QDateTime> <QtCore/QJsonDocument>
    <QtCore/QJsonObject> <QtCore/QJsonArray> <QtCore/QVariant> <QtCore/QLoggingCategory>
    <functional> <memory> <optional> <string> <vector> <mutex> <stop_token>)

function(quillo_pch target)
    target_precompile_headers(${target} REUSE_FROM quillo_pch_host)
endfunction()

# quillo_library(<area> [PUBLIC libs...] [PRIVATE libs...] SOURCES files...)
function(quillo_library area)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
    add_library(quillo_${area} STATIC ${ARG_SOURCES})
    add_library(quillo::${area} ALIAS quillo_${area})
    target_include_directories(quillo_${area} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(quillo_${area} PUBLIC quillo_warnings ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
    quillo_pch(quillo_${area})
endfunction()

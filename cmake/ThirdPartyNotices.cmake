# The licence files of the open-source parts the app shows in its notices: Debian's copyright
# file of each package, copied into share/quillo/ThirdParty/<name>/ of the build tree and
# installed there. The folder names match the component table in src/app/ThirdPartyNotices.cpp.
set(QUILLO_THIRD_PARTY_BUILD_DIR "${PROJECT_BINARY_DIR}/share/quillo/ThirdParty")
set(quillo_third_party
    "qt6=libqt6core6"
    "libzip=libzip4"
    "zlib=zlib1g"
    "libopenmpt=libopenmpt0"
    "libxmp=libxmp4"
    "libsidplayfp=libsidplayfp6"
    "lhasa=liblhasa0"
    "ancient=libancient2"
    "libsndfile=libsndfile1"
    "rtaudio=librtaudio6"
    "alsa-lib=libasound2"
    "rtmidi=librtmidi6"
    "libxkbcommon=libxkbcommon0"
    "libxcb=libxcb1"
    "libsamplerate=libsamplerate0"
    "fftw3=libfftw3-single3"
    "lilv=liblilv-0-0"
    "suil=libsuil-0-0"
    "systemd=libudev1"
    "libmount=libmount1"
    "icu=libicu72"
    "rsync=rsync"
    "jetbrains-mono=fonts-jetbrains-mono"
    "inter=fonts-inter"
    "sound-theme-freedesktop=sound-theme-freedesktop")
foreach(pair IN LISTS quillo_third_party)
    string(REPLACE "=" ";" parts "${pair}")
    list(GET parts 0 name)
    list(GET parts 1 package)
    set(source "/usr/share/doc/${package}/copyright")
    if(EXISTS "${source}")
        configure_file("${source}" "${QUILLO_THIRD_PARTY_BUILD_DIR}/${name}/copyright" COPYONLY)
        install(FILES "${QUILLO_THIRD_PARTY_BUILD_DIR}/${name}/copyright"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/quillo/ThirdParty/${name})
    else()
        message(WARNING "No licence file for ${name}: ${source} is missing (install ${package})")
    endif()
endforeach()

# Windows delivery. The install rules make a folder that runs on a clean machine: the program,
# the DLLs of QCoro, QtKeychain, QScintilla and libsodium (and the WebView2 loader when it is
# linked as a DLL), Qt through windeployqt, and the MSVC runtime. The `deploy` target installs
# into TAVRIN_DEPLOY_DIR, the folder installer/tavrin-code.iss packs.
#
# windeployqt is called directly rather than through qt_generate_deploy_app_script(): that
# command's signature changed between Qt 6.4 and 6.5 and it takes windeployqt options only
# from Qt 6.7 on, while this has to work with Qt 6.4 to 6.8.

set(TAVRIN_DEPLOY_DIR "${CMAKE_BINARY_DIR}/deploy" CACHE PATH
    "Folder the deploy target fills: the installer's input")

install(TARGETS tavrin-code RUNTIME DESTINATION .)

# The MSVC runtime goes beside the program. windeployqt's --compiler-runtime would copy Visual
# C++'s redistributable installer instead, which needs administrator rights that the per-user
# installer does not have. The Universal CRT is part of Windows 10 and later.
set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION .)
set(CMAKE_INSTALL_UCRT_LIBRARIES OFF)
include(InstallRequiredSystemLibraries)

# --- The other libraries' DLLs -------------------------------------------------------------
# Found from the program's own imports (recursively), and kept only when they come from one of
# the folders below: this picks up exactly the DLLs the program loads and never a copy of a
# system DLL that happens to sit on PATH.
set(tavrin_dll_dirs)
foreach(prefix IN LISTS CMAKE_PREFIX_PATH)
    list(APPEND tavrin_dll_dirs "${prefix}/bin" "${prefix}/lib")
endforeach()
if(DEFINED VCPKG_INSTALLED_DIR AND DEFINED VCPKG_TARGET_TRIPLET)
    list(APPEND tavrin_dll_dirs "${VCPKG_INSTALLED_DIR}/${VCPKG_TARGET_TRIPLET}/bin")
endif()
if(QT6_INSTALL_PREFIX)
    list(APPEND tavrin_dll_dirs "${QT6_INSTALL_PREFIX}/bin")
endif()
foreach(library IN ITEMS "${QSCINTILLA_LIBRARY}" "${WEBVIEW2_LOADER_LIBRARY}")
    if(library)
        get_filename_component(dir "${library}" DIRECTORY)
        list(APPEND tavrin_dll_dirs "${dir}" "${dir}/../bin")
    endif()
endforeach()
foreach(target IN ITEMS QCoro6::Core QCoro6::Network Qt6Keychain::Qt6Keychain
                        unofficial-sodium::sodium)
    if(NOT TARGET ${target})
        continue()
    endif()
    foreach(property IN ITEMS IMPORTED_LOCATION_RELEASE IMPORTED_LOCATION_RELWITHDEBINFO
                              IMPORTED_LOCATION)
        get_target_property(location ${target} ${property})
        if(location)
            get_filename_component(dir "${location}" DIRECTORY)
            list(APPEND tavrin_dll_dirs "${dir}")
        endif()
    endforeach()
endforeach()
set(dirs)
foreach(dir IN LISTS tavrin_dll_dirs)
    file(TO_CMAKE_PATH "${dir}" dir)
    get_filename_component(dir "${dir}" ABSOLUTE)
    if(IS_DIRECTORY "${dir}")
        list(APPEND dirs "${dir}")
    endif()
endforeach()
list(REMOVE_DUPLICATES dirs)
set(tavrin_dll_dirs ${dirs})

# dumpbin reads the imports; it sits beside cl.exe.
get_filename_component(compiler_dir "${CMAKE_CXX_COMPILER}" DIRECTORY)
find_program(TAVRIN_DUMPBIN dumpbin HINTS "${compiler_dir}")

install(CODE "set(tavrin_dll_dirs \"${tavrin_dll_dirs}\")
set(tavrin_dumpbin \"${TAVRIN_DUMPBIN}\")")
install(CODE [[
    if(tavrin_dumpbin)
        set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM "windows+pe")
        set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL "dumpbin")
        set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND "${tavrin_dumpbin}")
    endif()
    file(GET_RUNTIME_DEPENDENCIES
        EXECUTABLES "${CMAKE_INSTALL_PREFIX}/$<TARGET_FILE_NAME:tavrin-code>"
        DIRECTORIES ${tavrin_dll_dirs}
        RESOLVED_DEPENDENCIES_VAR resolved
        UNRESOLVED_DEPENDENCIES_VAR unresolved
        PRE_EXCLUDE_REGEXES "^[Aa][Pp][Ii]-[Mm][Ss]-" "^[Ee][Xx][Tt]-[Mm][Ss]-")
    set(lower_dirs)
    foreach(dir IN LISTS tavrin_dll_dirs)
        string(TOLOWER "${dir}/" dir)
        list(APPEND lower_dirs "${dir}")
    endforeach()
    foreach(dll IN LISTS resolved)
        file(TO_CMAKE_PATH "${dll}" path)
        string(TOLOWER "${path}" lower)
        foreach(dir IN LISTS lower_dirs)
            string(FIND "${lower}" "${dir}" at)
            if(at EQUAL 0)
                file(INSTALL "${path}" DESTINATION "${CMAKE_INSTALL_PREFIX}")
                break()
            endif()
        endforeach()
    endforeach()
]])

# --- Qt: libraries, plugins (platform, styles, image formats, TLS) and pt_BR translations ----
set(windeployqt_hints "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}" "${QT6_INSTALL_PREFIX}/bin")
if(TARGET Qt6::qmake)
    get_target_property(qmake Qt6::qmake IMPORTED_LOCATION)
    if(NOT qmake)
        get_target_property(qmake Qt6::qmake IMPORTED_LOCATION_RELEASE)
    endif()
    if(qmake)
        get_filename_component(qmake_dir "${qmake}" DIRECTORY)
        list(APPEND windeployqt_hints "${qmake_dir}")
    endif()
endif()
if(TARGET Qt6::windeployqt)
    set(windeployqt "$<TARGET_FILE:Qt6::windeployqt>")
else()
    find_program(TAVRIN_WINDEPLOYQT windeployqt HINTS ${windeployqt_hints} NO_DEFAULT_PATH)
    find_program(TAVRIN_WINDEPLOYQT windeployqt)
    if(NOT TAVRIN_WINDEPLOYQT)
        message(FATAL_ERROR "windeployqt not found: it comes with Qt, in its bin folder")
    endif()
    set(windeployqt "${TAVRIN_WINDEPLOYQT}")
endif()
install(CODE "
    execute_process(
        COMMAND \"${windeployqt}\" $<IF:$<CONFIG:Debug>,--debug,--release>
            --no-system-d3d-compiler --no-compiler-runtime --translations pt_BR
            \"\${CMAKE_INSTALL_PREFIX}/$<TARGET_FILE_NAME:tavrin-code>\"
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR \"windeployqt failed (\${result})\")
    endif()
")

# --- The installer's input --------------------------------------------------------------------
add_custom_target(deploy
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${TAVRIN_DEPLOY_DIR}"
    COMMAND "${CMAKE_COMMAND}" --install "${CMAKE_BINARY_DIR}" --prefix "${TAVRIN_DEPLOY_DIR}"
        --config $<CONFIG>
    DEPENDS tavrin-code
    COMMENT "Filling ${TAVRIN_DEPLOY_DIR} (program, libraries, Qt) for the installer"
    USES_TERMINAL
    VERBATIM)

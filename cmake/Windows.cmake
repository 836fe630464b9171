# The libraries of the Windows build: libcurl and libxml2 as the static libraries that
# scripts/windows-deps.sh cross-built (KIV_WINDOWS_DEPS), the system's ODBC driver manager, and
# the Firebird client's header only (the client itself is loaded at run time). Everything links
# statically, the C and C++ runtimes of the compiler included, so the DLL and the programs need
# nothing beyond the DLLs every Windows has.
if(NOT KIV_WINDOWS_DEPS)
  message(FATAL_ERROR "KIV_WINDOWS_DEPS must name the folder of the cross-built libcurl and libxml2 (make windows sets it)")
endif()
add_link_options(-static -static-libgcc -static-libstdc++)

# Plain paths, not cached: another KIV_WINDOWS_DEPS (new library versions) takes effect at once.
set(KIV_LIBXML2 ${KIV_WINDOWS_DEPS}/lib/libxml2.a)
set(KIV_LIBCURL ${KIV_WINDOWS_DEPS}/lib/libcurl.a)
foreach(biblioteca ${KIV_LIBXML2} ${KIV_LIBCURL})
  if(NOT EXISTS ${biblioteca})
    message(FATAL_ERROR "${biblioteca} is missing: run scripts/windows-deps.sh (make windows does)")
  endif()
endforeach()

# The same target names the Linux build gets from pkg-config.
add_library(PkgConfig::LIBXML2 INTERFACE IMPORTED)
target_include_directories(PkgConfig::LIBXML2 INTERFACE ${KIV_WINDOWS_DEPS}/include/libxml2)
# Without LIBXML_STATIC every libxml2 function is declared dllexport and leaks out of the DLL.
target_compile_definitions(PkgConfig::LIBXML2 INTERFACE LIBXML_STATIC)
target_link_libraries(PkgConfig::LIBXML2 INTERFACE ${KIV_LIBXML2} ws2_32)

add_library(PkgConfig::CURL INTERFACE IMPORTED)
target_include_directories(PkgConfig::CURL INTERFACE ${KIV_WINDOWS_DEPS}/include)
target_compile_definitions(PkgConfig::CURL INTERFACE CURL_STATICLIB)
target_link_libraries(PkgConfig::CURL INTERFACE ${KIV_LIBCURL} ws2_32 crypt32 bcrypt advapi32)

add_library(PkgConfig::ODBC INTERFACE IMPORTED)
target_link_libraries(PkgConfig::ODBC INTERFACE odbc32)

# ibase.h from the Firebird development package, alone in a folder of its own: the cross build
# must not see the rest of /usr/include.
find_file(KIV_IBASE_H ibase.h PATHS /usr/include /usr/include/firebird NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
set(FBCLIENT_INCLUDE_DIR ${CMAKE_BINARY_DIR}/firebird-include)
file(MAKE_DIRECTORY ${FBCLIENT_INCLUDE_DIR})
configure_file(${KIV_IBASE_H} ${FBCLIENT_INCLUDE_DIR}/ibase.h COPYONLY)
set(FBCLIENT_LIBRARY "")

# The platform's calls: bcrypt (random names), oleaut32 (BSTR), kernel32 and advapi32.
link_libraries(bcrypt)

# GCC 12 reports a false -Wrestrict inside std::string's own code at -O2 (GCC bug 105329).
add_compile_options(-Wno-restrict)

# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix thread model). KIV_WINDOWS_DEPS
# (cache variable or environment) names the folder holding the static libcurl and libxml2.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KIV_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KIV_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KIV_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KIV_TRIPLET}-windres)
if(NOT KIV_WINDOWS_DEPS AND DEFINED ENV{KIV_WINDOWS_DEPS})
  set(KIV_WINDOWS_DEPS $ENV{KIV_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${KIV_TRIPLET} ${KIV_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static libraries only: an import library found first (libpthread.dll.a) would make the programs
# need a DLL that Windows does not have.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
# Test programs run through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

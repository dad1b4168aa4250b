# Cross-compiling for 64-bit Windows with Debian's mingw-w64, POSIX threads flavour (std::thread,
# std::mutex and friends need it; the win32 flavour has no <thread>).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TEEDESK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TEEDESK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TEEDESK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TEEDESK_MINGW_TRIPLE}-windres)

# Libraries and packages come only from the mingw sysroot and from the prefixes that
# scripts/build-windows-deps fills (Qt, hidapi, GoogleTest, header-only libraries); programs
# run during the build (moc, rcc, Python) come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TEEDESK_MINGW_TRIPLE})
if(NOT DEFINED TEEDESK_WINDOWS_CACHE AND DEFINED ENV{TEEDESK_WINDOWS_CACHE})
  set(TEEDESK_WINDOWS_CACHE "$ENV{TEEDESK_WINDOWS_CACHE}")
endif()
if(NOT DEFINED TEEDESK_WINDOWS_CACHE)
  if(DEFINED ENV{XDG_CACHE_HOME})
    set(TEEDESK_WINDOWS_CACHE "$ENV{XDG_CACHE_HOME}/teedesk-windows")
  else()
    set(TEEDESK_WINDOWS_CACHE "$ENV{HOME}/.cache/teedesk-windows")
  endif()
endif()
foreach(prefix qt hidapi googletest headers)
  list(APPEND CMAKE_FIND_ROOT_PATH "${TEEDESK_WINDOWS_CACHE}/${prefix}")
endforeach()
# pkg-config must not answer with the host's Linux libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${TEEDESK_WINDOWS_CACHE}/hidapi/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# try_compile projects see the toolchain file again but not the cache; hand the path on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TEEDESK_WINDOWS_CACHE)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run through Wine (ctest, gtest_discover_tests).
find_program(TEEDESK_WINE NAMES wine)
if(TEEDESK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TEEDESK_WINE})
endif()

# 32-bit Windows through Debian's mingw-w64 cross compiler. The posix thread
# model is required: the win32 model lacks std::mutex and breaks GoogleTest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TAVRO_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER   ${TAVRO_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVRO_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${TAVRO_TRIPLE}-windres)
set(TAVRO_WIDL         ${TAVRO_TRIPLE}-widl)
set(TAVRO_WINE_LIBDIR  /usr/lib/i386-linux-gnu/wine/i386-windows)
set(CMAKE_FIND_ROOT_PATH /usr/${TAVRO_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

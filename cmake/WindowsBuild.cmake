# Settings shared by every Windows target of the build.

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
add_compile_options(-Wall -Wextra)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TAVRO_BITS 64)
else()
  set(TAVRO_BITS 32)
endif()

# Each bitness has a Wine prefix of its own, with its own wineserver, COM
# links and registry: the 32-bit and the 64-bit test phases then share no
# port, key or session and run side by side. (A prefix is a 64-bit one and
# runs programs of both bitnesses; the tests that need both servers register
# both in it.) The prefix stays outside the build tree, which the packaging
# searches: its z: drive links back to /. The generated locale is shared: it
# is only read.
set(TAVRO_WINEPREFIX "${CMAKE_BINARY_DIR}/../wineprefix${TAVRO_BITS}" CACHE PATH "Wine prefix of the tests")
set(TAVRO_LOCPATH "${CMAKE_BINARY_DIR}/../locale" CACHE PATH "Generated locales of the tests")
set(TAVRO_SIM "${CMAKE_BINARY_DIR}/../host/sim/tavro-sim" CACHE FILEPATH "Register simulator")
get_filename_component(TAVRO_WINEPREFIX "${TAVRO_WINEPREFIX}" ABSOLUTE)
get_filename_component(TAVRO_LOCPATH "${TAVRO_LOCPATH}" ABSOLUTE)
get_filename_component(TAVRO_SIM "${TAVRO_SIM}" ABSOLUTE)

configure_file(${PROJECT_SOURCE_DIR}/cmake/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(TAVRO_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TAVRO_WINE_RUN})

# Products that must stand alone (the server, the technician's tool) carry
# the compiler runtime inside them. The class libraries pass C++ exceptions
# and standard types across their boundaries, which needs one shared runtime:
# those and their tests use the runtime DLLs copied beside them.
set(TAVRO_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
    file(COPY "${path}" DESTINATION ${CMAKE_BINARY_DIR}/bin)
  endif()
endforeach()


# One wineserver for the whole run, started before and stopped after every
# test that needs Wine.
add_test(NAME wine.start COMMAND ${PROJECT_SOURCE_DIR}/cmake/wine-session.sh start ${TAVRO_WINEPREFIX} ${TAVRO_LOCPATH})
add_test(NAME wine.stop COMMAND ${PROJECT_SOURCE_DIR}/cmake/wine-session.sh stop ${TAVRO_WINEPREFIX} ${TAVRO_LOCPATH})
set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)

set_tests_properties(wine.start PROPERTIES TIMEOUT 120) # a new prefix takes 10-20 s
set_tests_properties(wine.stop PROPERTIES TIMEOUT 30)

# tavro_add_unit_test(NAME name SOURCES ... LIBS ... [TIMEOUT seconds]): a
# GoogleTest program run under Wine as one CTest test. The unit tests take a
# few seconds; a hang fails after TIMEOUT (default 60 s) and names itself.
function(tavro_add_unit_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_brief=1)
  set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${T_TIMEOUT})
endfunction()

# tavro_wine_tools(BITS PREFIX): sets PREFIXregsvr32, PREFIXcscript and
# PREFIXreg to Wine's own tools of that bitness. In the prefix the plain
# names start the 32-bit builtins (the system folder's), so the 64-bit ones
# are named by their files and the 32-bit ones by their Windows paths.
function(tavro_wine_tools bits prefix)
  foreach(tool regsvr32 cscript reg)
    if(bits EQUAL 64)
      set(path /usr/lib/x86_64-linux-gnu/wine/x86_64-windows/${tool}.exe)
    else()
      set(path "C:\\windows\\syswow64\\${tool}.exe")
    endif()
    set(${prefix}${tool} "${path}" PARENT_SCOPE)
  endforeach()
endfunction()
tavro_wine_tools(${TAVRO_BITS} TAVRO_)

# The technician's console: its page, compiled into the hub as byte arrays
# (embed.py, at build time, so a till needs no folder of web files and
# nothing is generated at run time), and the hub routes only the page needs
# (find, adding a register, the exchange log, port mappings, the error
# guide from the object's own table, the simulator's tape).
#
# Included by hub/CMakeLists.txt, so that the generated source belongs to a
# target of the same directory (a custom command's output is built only
# for those).
set(console_dir ${CMAKE_CURRENT_LIST_DIR})
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(console_web
  ${console_dir}/web/index.html
  ${console_dir}/web/console.css
  ${console_dir}/web/console.js)
set(console_assets ${CMAKE_CURRENT_BINARY_DIR}/console/ConsoleAssetsData.cpp)

add_custom_command(OUTPUT ${console_assets}
  COMMAND Python3::Interpreter ${console_dir}/embed.py ${console_assets} ${console_web}
  DEPENDS ${console_dir}/embed.py ${console_web}
  COMMENT "Embedding the console's page"
  VERBATIM)

# A library of its own: routes of plain values over the hub's register
# workers and error shape, handed to the program through ConsoleHost.h; it
# knows nothing of the hub's server.
add_library(tavro_hub_console STATIC
  ${console_assets}
  ${console_dir}/src/ConsoleFiles.cpp
  ${console_dir}/src/ConsoleLog.cpp
  ${console_dir}/src/ConsoleLog${hub_platform}.cpp
  ${console_dir}/src/ConsolePortMaps.cpp
  ${console_dir}/src/ConsolePortMaps${hub_platform}.cpp
  ${console_dir}/src/ConsoleRoutes.cpp
  ${console_dir}/src/ConsoleTape${hub_platform}.cpp
  ${console_dir}/src/FindJob.cpp)
target_include_directories(tavro_hub_console PUBLIC ${console_dir}/include
  PRIVATE ${console_dir}/src)
# The error guide reads the object's own message table (a header private
# to it). find takes its ports and speeds with the search library's parser
# and tries each with its status probe, which opens no fiscal printer
# (whose Open would cancel a receipt left open).
target_include_directories(tavro_hub_console PRIVATE
  ${PROJECT_SOURCE_DIR}/objects/fiscal_printer/src)
target_link_libraries(tavro_hub_console PUBLIC tavro_hub_core PRIVATE tavro_find)

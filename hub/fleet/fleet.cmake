# The hub as one shop of a chain (hub/fleet): its link to the centre's
# NATS JetStream server over Debian's C client (libnats-dev). The Linux
# hub only; the Windows hub refuses a "fleet" setting.
find_path(TAVRO_NATS_INCLUDE nats/nats.h)
find_library(TAVRO_NATS_LIBRARY nats)
if(NOT TAVRO_NATS_INCLUDE OR NOT TAVRO_NATS_LIBRARY)
  message(FATAL_ERROR "the Linux hub needs NATS's C client: run cmake/setup.sh (libnats-dev)")
endif()

set(fleet_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(tavro_fleet STATIC
  ${fleet_dir}/src/Fleet.cpp
  ${fleet_dir}/src/FleetConnect.cpp
  ${fleet_dir}/src/FleetLayout.cpp
  ${fleet_dir}/src/FleetNames.cpp
  ${fleet_dir}/src/FleetView.cpp
  ${fleet_dir}/src/JournalFeed.cpp
  ${fleet_dir}/src/JournalRelay.cpp
  ${fleet_dir}/src/NatsError.cpp
  ${fleet_dir}/src/OrderConsumer.cpp
  ${fleet_dir}/src/StatusBoard.cpp)
target_include_directories(tavro_fleet PUBLIC ${fleet_dir}/include PRIVATE ${fleet_dir}/src)
target_include_directories(tavro_fleet SYSTEM PUBLIC ${TAVRO_NATS_INCLUDE})
target_link_libraries(tavro_fleet PUBLIC tavro_hub_documents tavro_hub_journal tavro_base
  ${TAVRO_NATS_LIBRARY})
target_compile_options(tavro_fleet PRIVATE -Wall -Wextra)

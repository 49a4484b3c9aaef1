# The hub's journal over SQLite, a library of its own that both hubs link
# (its durable file ends one file per platform). Natively SQLite is Debian's libsqlite3; the Windows trees
# compile SQLite's amalgamation, made by cmake/setup.sh from Debian's
# source package.
set(journal_src ${CMAKE_CURRENT_LIST_DIR}/src)
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(TAVRO_SQLITE_DIR /opt/tavro/sqlite3 CACHE PATH "folder of SQLite's sqlite3.c and sqlite3.h")
  if(NOT EXISTS ${TAVRO_SQLITE_DIR}/sqlite3.c OR NOT EXISTS ${TAVRO_SQLITE_DIR}/sqlite3.h)
    message(FATAL_ERROR "SQLite's amalgamation is missing in ${TAVRO_SQLITE_DIR}: run cmake/setup.sh")
  endif()
  add_library(tavro_sqlite3 STATIC ${TAVRO_SQLITE_DIR}/sqlite3.c)
  target_include_directories(tavro_sqlite3 SYSTEM PUBLIC ${TAVRO_SQLITE_DIR})
  # Threads share one connection behind its own mutex; no extension is
  # ever loaded; double-quoted strings are an error, not a column name.
  target_compile_definitions(tavro_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION
                                                   SQLITE_DQS=0)
  # SQLite's own code, not ours: its warnings are not ours to fix.
  target_compile_options(tavro_sqlite3 PRIVATE -w)
  set(journal_sqlite tavro_sqlite3)
else()
  find_package(SQLite3 REQUIRED)
  set(journal_sqlite SQLite::SQLite3)
endif()

if(WIN32)
  set(journal_platform Win32)
else()
  set(journal_platform Posix)
endif()
add_library(tavro_hub_journal STATIC
  ${journal_src}/DurableFiles${journal_platform}.cpp
  ${journal_src}/Journal.cpp
  ${journal_src}/JournalRepair.cpp
  ${journal_src}/JournalDay.cpp
  ${journal_src}/JournalStore.cpp
  ${journal_src}/JournalTotals.cpp
  ${journal_src}/JournalView.cpp)
target_include_directories(tavro_hub_journal PUBLIC ${journal_src})
target_link_libraries(tavro_hub_journal PUBLIC ${journal_sqlite} PRIVATE tavro_base)

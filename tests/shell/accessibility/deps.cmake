# The bridge's tree in process; over a private session bus, the app's real window read
# back with libatspi (the child processes of the road tests run the app and its server).
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2)
list(APPEND sources ${CMAKE_CURRENT_LIST_DIR}/../integration/Processes.cpp)
set(TEST_LIBS college_accessibility college_window college_programs PkgConfig::ATSPI)
find_package(SQLite3 REQUIRED)
list(APPEND TEST_LIBS SQLite::SQLite3)

# The road tests read the demo server's database.
find_package(SQLite3 REQUIRED)
set(TEST_LIBS college_programs college_server_lib SQLite::SQLite3)

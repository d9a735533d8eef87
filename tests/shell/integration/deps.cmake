set(TEST_LIBS college_programs college_server_lib)
# The profile road reads the demo server's database.
find_package(SQLite3 REQUIRED)
list(APPEND TEST_LIBS SQLite::SQLite3)

set(TEST_LIBS college_programs)
# The profile road reads the demo server's database.
find_package(SQLite3 REQUIRED)
list(APPEND TEST_LIBS SQLite::SQLite3)

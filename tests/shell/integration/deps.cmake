find_package(SQLite3 REQUIRED)
set(TEST_LIBS college_programs SQLite::SQLite3)

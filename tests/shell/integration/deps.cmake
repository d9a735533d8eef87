# The road tests read the demo server's database.
find_package(SQLite3 REQUIRED)
find_package(ZLIB REQUIRED)
set(TEST_LIBS college_programs college_server_lib college_app SQLite::SQLite3 ZLIB::ZLIB)
# Each road test has its own helpers of the same names.
set(TEST_ONE_FILE_EACH ON)

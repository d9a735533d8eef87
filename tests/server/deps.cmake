set(TEST_LIBS college_server_lib)
find_package(ZLIB REQUIRED)
list(APPEND TEST_LIBS ZLIB::ZLIB)

find_package(ZLIB REQUIRED)
set(TEST_LIBS college_server_lib ZLIB::ZLIB)

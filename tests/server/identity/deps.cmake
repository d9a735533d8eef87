# Identity tokens against a real OpenID Connect provider, started once for the whole program.
find_package(ZLIB REQUIRED)
set(TEST_LIBS college_server_lib college_oauth ZLIB::ZLIB)
set(TEST_WHOLE_PROGRAM ON)

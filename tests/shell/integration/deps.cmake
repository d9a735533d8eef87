find_package(ZLIB REQUIRED)
set(TEST_LIBS college_programs college_app ZLIB::ZLIB)

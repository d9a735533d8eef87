# Loopback HTTP servers for the HTTP client's tests.
if(NOT TARGET PkgConfig::HTTPLIB)
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
set(TEST_LIBS PkgConfig::HTTPLIB)
find_package(ZLIB REQUIRED)
list(APPEND TEST_LIBS ZLIB::ZLIB)

# Loopback picture server for the loader's tests against the real HTTP client.
if(NOT TARGET PkgConfig::HTTPLIB)
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
set(TEST_LIBS PkgConfig::HTTPLIB)

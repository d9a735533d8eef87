# The real player (libmpv through the media module) against the real demo server.
if(NOT TARGET PkgConfig::HTTPLIB)
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
set(TEST_LIBS college_server_lib college_programs PkgConfig::HTTPLIB)
set(TEST_DEFINITIONS COLLEGE_LESSON_VIDEO_DIR="${CMAKE_BINARY_DIR}/server/lesson-videos")

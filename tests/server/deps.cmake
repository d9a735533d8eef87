set(TEST_LIBS college_server_lib)

set(TEST_LIBS college_shell college_programs)

set(TEST_LIBS college_render college_window)
if(TARGET college_app)
    list(APPEND TEST_LIBS college_app)
endif()

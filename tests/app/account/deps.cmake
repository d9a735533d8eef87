# EncDec belongs to the app library; until that library exists, the server
# library (which compiles the same source) provides it.
if(NOT TARGET college_app AND TARGET college_server_lib)
    list(APPEND TEST_LIBS college_server_lib)
endif()

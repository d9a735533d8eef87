#pragma once

// The demo database's Arabic seed catalogue: topics, courses, lessons and a
// few demo users (the schema is in Migrations).

#include "server/store/SqlConnection.h"

#include <cstdint>
#include <string>

// How large a fresh database is made, for measuring the server at scale: the demo
// catalogue and users first, then made-up ones up to these totals.
struct SeedSize {
    int64_t courses = 0; // 0: the demo catalogue alone
    int64_t users = 0;   // 0: the demo users alone
};

class SeedData {
public:
    // Fills a fresh database once; a seeded one is left as it is.
    static void SeedIfEmpty(SqlConnection& connection, const SeedSize& size = {});
    // Courses and users of the demo seed, the least a SeedSize can ask for.
    static int64_t DemoCourses();
    static int64_t DemoUsers();
    // Text that the app puts before a shared invitation link.
    static const std::string& ShareText();
};

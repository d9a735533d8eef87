#pragma once

// The demo database's Arabic seed catalogue: topics, courses, lessons and a
// few demo users (the schema is in Migrations).

#include "server/SqlConnection.h"

#include <string>

class SeedData {
public:
    // Fills a fresh database once; a seeded one is left as it is.
    static void SeedIfEmpty(SqlConnection& connection);
    // Text that the app puts before a shared invitation link.
    static const std::string& ShareText();
};

#pragma once

// Schema of the demo database and its Arabic seed catalogue: topics, courses,
// lessons and a few demo users.

#include "server/SqlConnection.h"

#include <string>

class SeedData {
public:
    static void CreateSchema(SqlConnection& connection);
    // Brings a database of an earlier schema version (meta "schema") up to this one.
    static void Migrate(SqlConnection& connection);
    // Fills a fresh database once; a seeded one is left as it is.
    static void SeedIfEmpty(SqlConnection& connection);
    // Text that the app puts before a shared invitation link.
    static const std::string& ShareText();
};

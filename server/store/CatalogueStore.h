#pragma once

// The catalogue's records by operator key: read out as a CatalogueFile, or made
// equal to one in a single transaction. Records keep their numeric ids across
// imports (the app's paths carry them); a record that someone owns is retired
// (hidden, kept with its ownership and history) instead of deleted, and only when
// the operator allows it.

#include "server/store/SqlConnection.h"
#include "server/admin/CatalogueFile.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CatalogueStore {
public:
    // On PostgreSQL, the lock by which an import that reorders or removes a course's
    // lessons keeps the course's purchases waiting (it takes it exclusive) and a purchase
    // keeps such an import waiting (shared): the arguments of pg_advisory_xact_lock and
    // its shared form for the course whose id is the SQL expression `courseId`. A lock
    // of its own rather than one on the course's row, which every sale updates: sharing
    // that row's lock among purchases costs more than the purchase.
    static std::string CourseLockArguments(const std::string& courseId);

    struct ImportOptions {
        bool allowRemovingOwned = false;
        int64_t now = 0;
        // Called once the checks are done and the writes begin; tests and the
        // command's progress line use it.
        std::function<void()> onWriting;
        // Called after each course of the file is written, with how many are done.
        std::function<void(size_t done, size_t total)> onCourseWritten;
    };

    struct ImportResult {
        // Records that cannot go (owned, and removing owned ones was not allowed);
        // nothing is written when there are any.
        std::vector<std::string> refusals;
        int64_t added = 0;
        int64_t updated = 0;
        int64_t removed = 0;
        int64_t retired = 0;
    };

    static CatalogueFile Export(SqlConnection& connection);
    // Runs in its own transaction on `connection`; throws SqlError when the database fails
    // (nothing is written then either).
    static ImportResult Import(SqlConnection& connection, const CatalogueFile& catalogue, const ImportOptions& options);

    // A picture the operator stored for a course: its content type and bytes.
    struct StoredPicture {
        std::string contentType;
        std::string bytes;
    };
    static std::optional<StoredPicture> Picture(SqlConnection& connection, int64_t courseId);
};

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

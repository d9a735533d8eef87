#pragma once

// Everything the routes ask of the database: users and sessions, the
// catalogue, purchases and rewards. Each purchase is one transaction that
// locks the buyer's row first, so purchases stay exact across server
// processes. The SQL here is the same for SQLite and PostgreSQL: the
// connections (SqlConnection) take care of placeholders, transactions and row
// locks, and the schema of each lives in Migrations.

#include "server/store/Database.h"
#include "server/store/GroupCommit.h"
#include "server/store/SessionCache.h"

#include <cstdint>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct RewardOutcome {
    enum Kind { credited, repeated, unknownUser, overflow } kind = unknownUser;
    int64_t balance = 0;
};

class CourseStore {
public:
    struct User {
        int64_t id = 0;
        std::optional<std::string> name;
        std::optional<std::string> email;
        std::optional<std::string> mobile;
        int64_t points = 0;
    };

    struct Topic {
        int64_t id = 0;
        std::string name;
    };

    struct Course {
        int64_t id = 0;
        int64_t topicId = 0;
        std::string name;
        std::string description;
        std::string pictureExtension;
        // An address the operator gave, served as it is instead of the server's own picture.
        std::optional<std::string> pictureUrl;
        int64_t examPrice = 0;
        int64_t certificatePrice = 0;
        int64_t examCertificatePrice = 0;
    };

    struct Lesson {
        int64_t id = 0;
        int64_t courseId = 0;
        std::string title;
        std::string description;
        std::string videoUrl;
        int64_t price = 0;
        int64_t order = 0;
    };

    enum class CourseList { featured, topSelling, recent };
    enum class CourseItem { exam, certificate, both };

    enum class PurchaseOutcome {
        success,
        unknownItem,
        alreadyOwned,
        previousNotOwned,
        insufficientPoints,
    };

    struct LoginDetails {
        std::string provider;
        std::string sub;
        std::string name;
        std::string email;
        std::optional<std::string> country;
        std::optional<std::string> referrer;
        std::optional<std::string> deviceToken;
    };

    explicit CourseStore(Database& database);

    // Runs inside every purchase transaction, after its checks and before the
    // charge. Tests use it to make concurrent purchases overlap.
    void SetPurchaseHook(std::function<void()> hook) { purchaseHook = std::move(hook); }

    // How long a session lasts and how many one user keeps (the oldest go first).
    struct SessionPolicy {
        int64_t lifetimeSeconds = 30 * 24 * 3600;
        int64_t maxPerUser = 10;
    };
    void SetSessionPolicy(SessionPolicy policy) { sessionPolicy = policy; }
    // Sessions this process opened and removed (expired, or beyond a user's newest).
    int64_t SessionsStarted() const { return sessionsStarted.load(std::memory_order_relaxed); }
    int64_t SessionsEnded() const { return sessionsEnded.load(std::memory_order_relaxed); }

    // Finds or creates the user of (provider, sub) and opens a session.
    // Returns the session token (only its digest is stored).
    std::string SignIn(const LoginDetails& details, int64_t now);
    // The user of a session that has not expired at `now`.
    std::optional<int64_t> UserForSession(const std::string& token, int64_t now);
    // Ends a session at sign-out; false when there was none of that token.
    bool EndSession(const std::string& token);
    std::optional<User> FindUser(int64_t userId);
    void UpdateDeviceToken(int64_t userId, const std::string& deviceToken);
    void UpdateMobile(int64_t userId, const std::string& mobile, const std::optional<std::string>& country);

    std::vector<Topic> Topics();
    std::optional<Topic> FindTopic(int64_t topicId);
    std::vector<Course> ListCourses(CourseList list);
    // The version of the courses as the lists show them: it moves on with every write
    // that changes one (not with sales), from any process.
    int64_t CatalogueVersion();
    std::vector<Course> TopicCourses(int64_t topicId);
    std::vector<Course> UserCourses(int64_t userId);
    std::optional<Course> FindCourse(int64_t courseId);
    std::vector<Lesson> CourseLessons(int64_t courseId);
    std::optional<Lesson> FindLesson(int64_t lessonId);
    std::vector<Lesson> UserCourseLessons(int64_t userId, int64_t courseId);

    PurchaseOutcome PurchaseLesson(int64_t userId, int64_t lessonId, int64_t now);
    PurchaseOutcome PurchaseCourseItem(int64_t userId, int64_t courseId, CourseItem item,
        const std::string& certificateName, const std::string& certificateEmail, int64_t now);

    // Credits points once per (source, transaction id). A repeated id credits nothing and
    // answers the balance as it stands; a balance that would pass 2,147,483,647 is refused.
    RewardOutcome Reward(int64_t userId, int64_t points, const std::string& source, const std::string& tid, int64_t now);

private:
    // The purchases' checks and writes, inside the caller's transaction.
    PurchaseOutcome PurchaseLessonIn(SqlConnection* connection, int64_t userId, int64_t lessonId, int64_t now);
    PurchaseOutcome PurchaseCourseItemIn(SqlConnection* connection, int64_t userId, int64_t courseId, CourseItem item,
        const std::string& certificateName, const std::string& certificateEmail, int64_t now);

    Database& database;
    GroupCommit purchases;
    SessionCache sessions;
    std::function<void()> purchaseHook;
    SessionPolicy sessionPolicy;
    std::atomic<int64_t> sessionsStarted {0};
    std::atomic<int64_t> sessionsEnded {0};
};

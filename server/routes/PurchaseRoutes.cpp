// Purchases with points: a lesson, a course's exam, its certificate, or both.

#include "server/routes/Routes.h"

namespace Routes {

namespace {

const std::string textNoPoints = "رصيد النقاط غير كاف";
const std::string textLessonOwned = "لقد اشتريت هذا الدرس من قبل";
const std::string textPreviousLesson = "يجب عليك شراء الدرس السابق اولا";
const std::string textUnknownLesson = "الدرس غير موجود";
const std::string textExamOwned = "لقد اشتريت امتحان هذه الدورة من قبل";
const std::string textCertificateOwned = "لقد اشتريت شهادة هذه الدورة من قبل";
const std::string textBothOwned = "لقد اشتريت الامتحان او الشهادة من قبل";
const std::string textCertificateDetails = "يجب كتابة الاسم والإيميل للشهادة";

// Turns the store's outcome into a count, a reply and, for a refusal, a log line. Success returns
// from inside the switch; the refusals break out of it to reach the log at the end.
void PurchaseReply(const RouteContext& context, httplib::Response& response, CourseStore::PurchaseOutcome outcome,
    const std::string& what, const std::string& alreadyOwnedText, const std::string& unknownText)
{
    using Outcome = CourseStore::PurchaseOutcome;
    // Indexed by the outcome's number, so the order here must match the enum's. A value added or
    // moved there needs the same change in this table, in the switch and in `reasons`.
    static const char* outcomes[] = {"success", "unknown_item", "already_owned", "previous_not_owned", "insufficient_points"};
    context.CountPurchase(outcomes[static_cast<int>(outcome)]);
    switch (outcome) {
    case Outcome::success:
        Reply(response, 200, json {{"message", "Success"}});
        return;
    case Outcome::unknownItem:
        ErrorReply(response, 404, unknownText);
        break;
    case Outcome::alreadyOwned:
        ErrorReply(response, 409, alreadyOwnedText);
        break;
    // The same status as an item already owned; only the message tells the two conflicts apart.
    case Outcome::previousNotOwned:
        ErrorReply(response, 409, textPreviousLesson);
        break;
    case Outcome::insufficientPoints:
        ErrorReply(response, 402, textNoPoints);
        break;
    }
    // The empty first entry stands for success, which has already returned; it keeps the other
    // indexes in step with the enum.
    static const char* reasons[] = {"", "unknown item", "already owned", "previous lesson not owned", "not enough points"};
    context.Log("purchase refused (" + what + "): " + reasons[static_cast<int>(outcome)]);
}

void PurchaseLesson(const RouteContext& context, const httplib::Request& request, httplib::Response& response)
{
    // Authenticate and PathId are handed the response, so a missing result simply ends the
    // handler.
    auto userId = context.Authenticate(request, response);
    if (!userId) {
        return;
    }
    auto lessonId = PathId(request, response);
    if (!lessonId) {
        return;
    }
    // Nothing about ownership or points is checked beforehand: the outcome of this one store call
    // decides the reply.
    PurchaseReply(context, response, context.store.PurchaseLesson(*userId, *lessonId, context.Now()),
        "lesson " + std::to_string(*lessonId), textLessonOwned, textUnknownLesson);
}

// Shared by the three course routes. `item` picks the texts and the log wording and is passed on
// to the store, while the path id names the course.
void PurchaseCourseItem(const RouteContext& context, const httplib::Request& request, httplib::Response& response,
    CourseStore::CourseItem item)
{
    auto userId = context.Authenticate(request, response);
    if (!userId) {
        return;
    }
    auto courseId = PathId(request, response);
    if (!courseId) {
        return;
    }
    std::string name;
    std::string email;
    if (item == CourseStore::CourseItem::certificate) {
        name = FormField(request, "name").value_or("");
        email = FormField(request, "email").value_or("");
        // A missing field has become an empty string and is refused like an empty one. The limit
        // counts bytes, not letters: an Arabic letter takes two bytes in UTF-8, so 200 bytes hold
        // about 100 of them.
        if (name.empty() || email.empty() || name.size() > 200 || email.size() > 200) {
            context.Log("purchase refused (certificate): missing name or email");
            // Counted here because this way out does not pass through PurchaseReply, which counts
            // the other outcomes.
            context.CountPurchase("bad_request");
            ErrorReply(response, 422, textCertificateDetails);
            return;
        }
    }
    // Each branch is a constant of the same type, so the reference binds to the constant itself
    // and no copy is made.
    const std::string& owned = item == CourseStore::CourseItem::exam ? textExamOwned
        : item == CourseStore::CourseItem::certificate                ? textCertificateOwned
                                                                      : textBothOwned;
    // The trailing blank separates the wording from the id added below, as in "exam 12".
    const char* what = item == CourseStore::CourseItem::exam ? "exam "
        : item == CourseStore::CourseItem::certificate        ? "certificate "
                                                              : "exam and certificate ";
    PurchaseReply(context, response,
        context.store.PurchaseCourseItem(*userId, *courseId, item, name, email, context.Now()),
        what + std::to_string(*courseId), owned, textUnknownCourse);
}

} // namespace

void RegisterPurchases(httplib::Server& server, const RouteContext& context)
{
    using Request = httplib::Request;
    using Response = httplib::Response;
    using Item = CourseStore::CourseItem;
    // Matches anything without a slash, even nothing, so a malformed id still reaches PathId
    // instead of missing the route.
    const std::string id = "([^/]*)";
    server.Get("/api/college/purchase_exam/" + id,
        [&context](const Request& q, Response& r) { PurchaseCourseItem(context, q, r, Item::exam); });
    // The only POST among the purchases: its handler reads the name and the email from form
    // fields.
    server.Post("/api/college/purchase_certificate/" + id,
        [&context](const Request& q, Response& r) { PurchaseCourseItem(context, q, r, Item::certificate); });
    server.Get("/api/college/purchase_exam_and_certificate/" + id,
        [&context](const Request& q, Response& r) { PurchaseCourseItem(context, q, r, Item::both); });
    server.Get("/api/college/purchase_lesson/" + id,
        [&context](const Request& q, Response& r) { PurchaseLesson(context, q, r); });
}

} // namespace Routes

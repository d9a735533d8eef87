// The app's words as its users read them: each text of the table held against the
// Arabic the app is written to show, so a slip in one constant shows here.
#include <gtest/gtest.h>

#include <string>

#include "app/core/Texts.h"

namespace {

TEST(Texts, AlertsToastsAndTitlesReadAsWritten) {
    struct Case {
        const char* what;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        // Toasts.
        {"generic failure", Texts::genericFailure, "حدث خطأ ما حاول مرة اخرى"},
        {"sign-in failure", Texts::signInFailure, "حدث مشكلة في قراءة بياناتك حاول الدخول مرة اخرى"},
        {"short failure", Texts::shortFailure, "حدث خطأ ما"},
        {"sign in first", Texts::signInFirst, "عليك تسجيل الدخول اولا"},
        {"register a WhatsApp number first", Texts::registerWhatsAppFirst, "عليك تسجيل رقم الواتس أب"},
        {"empty name", Texts::nameEmpty, "لا يمكن ان يكون الاسم خاليا"},
        {"empty e-mail", Texts::emailEmpty, "لا يمكن ان يكون الإيميل خاليا"},
        {"purchase succeeded", Texts::purchaseSucceeded, "تمت عملية الشراء بنجاح, سوف نرسل إليك التفاصيل قريبا"},
        {"buy the previous lesson first", Texts::buyPreviousLessonFirst, "يجب عليك شراء الدرس السابق اولا"},
        {"lesson bought", Texts::lessonBought, "لقد قمت بشراء الدرس يمكنك الأن الإتطلاع عليه"},
        {"write a number first", Texts::writeNumberFirst, "يجب ان تكتب رقم اولا"},
        {"number changed", Texts::numberChanged, "تم تغير رقمك بنجاح"},
        {"wait for the link", Texts::waitForLink, "انتظر قليلا حتى ظهور الرابط"},
        {"link copied", Texts::linkCopied, "تم نسخ الرابط"},
        {"wait for the data to earn points", Texts::waitForDataToEarnPoints,
         "انتظر حتى تجهيز بياناتك للحصول على نقاط عاود التجربة مرة اخري"},
        // The alert panel's text, action and button.
        {"not enough points", Texts::notEnoughPoints, "النقاط غير كافية من فضلك جمع نقاط من المنصات"},
        {"go to the points screen", Texts::goToPointsAction, "gotopoints"},
        {"go to the platforms", Texts::goToPlatformsButton, "اذهب للمنصات"},
        // Titles and buttons of alerts.
        {"warning", Texts::warningTitle, "تحذير"},
        {"congratulations", Texts::congratulationsTitle, "مبروك"},
        {"done", Texts::doneTitle, "تم"},
        {"ok", Texts::okButton, "اوك"},
        // Header titles (also checked on the header itself in the shell's tests).
        {"home", Texts::homeTitle, "الرئيسية"},
        {"topics", Texts::topicsTitle, "المواضيع"},
        {"courses", Texts::coursesTitle, "الكورسات"},
        {"course", Texts::courseTitle, "اسم الكورس"},
        {"points", Texts::offersTitle, "النقاط"},
        {"profile", Texts::profileTitle, "الملف الشخصي"},
        // Profile and invitation.
        {"write your name", Texts::defaultUserName, "اكتب اسمك"},
        {"link loading", Texts::linkLoading, "جاري تحميل الرابط...."},
    };
    for (const Case& c : cases) EXPECT_EQ(std::string(c.text), c.expected) << c.what;
}

}  // namespace

/*
 * Holds the app's wording as compile-time pointers to string literals, which stay valid for the
 * whole run. Most entries are only displayed, but a few also act as data: an action keyword, a
 * piece of an address and a default user name. Changing one of those affects behaviour as well as
 * wording.
 */
#pragma once
// Every text the app shows, each defined once. Arabic texts are used exactly as they
// stand; the toasts' titles and button captions are passed along with every alert.

struct Texts {
    // Makes the struct a mere scope for constants; no object of it can be created.
    Texts() = delete;

    // Alerts and toasts.
    static constexpr const char* genericFailure = "حدث خطأ ما حاول مرة اخرى";
    // Asks the user to sign in again after a problem reading their data, where the general failure
    // text only says to try again.
    static constexpr const char* signInFailure = "حدث مشكلة في قراءة بياناتك حاول الدخول مرة اخرى";
    // The general failure text without the request to try again.
    static constexpr const char* shortFailure = "حدث خطأ ما";
    // NavigationController shows this when a signed-out user asks for a screen.
    static constexpr const char* signInFirst = "عليك تسجيل الدخول اولا";
    // Shown by NavigationController together with the WhatsApp panel, where the number can be
    // entered.
    static constexpr const char* registerWhatsAppFirst = "عليك تسجيل رقم الواتس أب";
    static constexpr const char* nameEmpty = "لا يمكن ان يكون الاسم خاليا";
    static constexpr const char* emailEmpty = "لا يمكن ان يكون الإيميل خاليا";
    static constexpr const char* purchaseSucceeded = "تمت عملية الشراء بنجاح, سوف نرسل إليك التفاصيل قريبا";
    // Says that the previous lesson has to be bought first.
    static constexpr const char* buyPreviousLessonFirst = "يجب عليك شراء الدرس السابق اولا";
    static constexpr const char* lessonBought = "لقد قمت بشراء الدرس يمكنك الأن الإتطلاع عليه";
    static constexpr const char* writeNumberFirst = "يجب ان تكتب رقم اولا";
    static constexpr const char* numberChanged = "تم تغير رقمك بنجاح";
    // Asks the user to wait until the link appears; it belongs with the loading text for the link
    // further down.
    static constexpr const char* waitForLink = "انتظر قليلا حتى ظهور الرابط";
    static constexpr const char* linkCopied = "تم نسخ الرابط";
    static constexpr const char* waitForDataToEarnPoints = "انتظر حتى تجهيز بياناتك للحصول على نقاط عاود التجربة مرة اخري";
    static constexpr const char* notEnoughPoints = "النقاط غير كافية من فضلك جمع نقاط من المنصات";

    // Titles and button captions of alerts.
    static constexpr const char* warningTitle = "تحذير";
    static constexpr const char* congratulationsTitle = "مبروك";
    static constexpr const char* doneTitle = "تم";
    // NavigationController passes this caption with its toasts, but ShowAlert does not display it.
    static constexpr const char* okButton = "اوك";
    static constexpr const char* goToPlatformsButton = "اذهب للمنصات";
    // Action keyword of the alert panel that leads to the points screen.
    static constexpr const char* goToPointsAction = "gotopoints";

    // Header titles, also the navigation buttons' labels.
    static constexpr const char* homeTitle = "الرئيسية";
    static constexpr const char* topicsTitle = "المواضيع";
    static constexpr const char* coursesTitle = "الكورسات";
    // Reads "course name". The Course screen has no navigation button of its own, so UIManager
    // pairs this title with the Courses button.
    static constexpr const char* courseTitle = "اسم الكورس";
    static constexpr const char* offersTitle = "النقاط";
    static constexpr const char* profileTitle = "الملف الشخصي";

    // Account, invitations, sharing.
    static constexpr const char* defaultUserName = "اكتب اسمك";
    static constexpr const char* linkLoading = "جاري تحميل الرابط....";
    // The two literals are joined into one string; the space ending the first keeps the words on
    // either side apart.
    static constexpr const char* defaultShareText =
        "اهلا اصدقائي الآن يمكن تحميل التطبيق و الحصول على برامج تدريب و تكوين و ايضا الحصول على الشهادات و الدبلومات "
        "المعتمدة مجانا اضغط هنا";

    // Support chat: the end of the WhatsApp address, Arabic and space unescaped.
    static constexpr const char* whatsAppChatTextSuffix = "&text=من التطبيق";

    // Labels of the scene's own controls.
    static constexpr const char* facebookLoginLabel = "الدخول بحساب فيسبوك";
    static constexpr const char* googleLoginLabel = "الدخول بحساب جوجل";
    static constexpr const char* loginWelcome = "مرحبا بك في الكلية";
    static constexpr const char* loginHint = "سجل الدخول لتتصفح الكورسات";
    static constexpr const char* chatPanelTitle = "تواصل معنا";
    static constexpr const char* whatsAppChatLabel = "واتس أب";
    static constexpr const char* messengerChatLabel = "ماسنجر";
    // The question and the two labels after it belong together: leave the app, or cancel.
    static constexpr const char* exitQuestion = "هل تريد الخروج من التطبيق؟";
    static constexpr const char* exitConfirmLabel = "خروج";
    static constexpr const char* exitCancelLabel = "إلغاء";
    static constexpr const char* whatsAppPanelTitle = "سجل رقم الواتس أب";
    static constexpr const char* whatsAppNumberPlaceholder = "رقم الواتس أب";
    static constexpr const char* saveLabel = "حفظ";
    static constexpr const char* closeLabel = "إغلاق";
    static constexpr const char* searchPlaceholder = "ابحث عن كورس";
    static constexpr const char* searchLabel = "بحث";
    static constexpr const char* featuredSectionTitle = "كورسات مميزة";
    static constexpr const char* topSellingSectionTitle = "الأكثر مبيعا";
    static constexpr const char* recentSectionTitle = "كورسات جديدة";
    static constexpr const char* logoutLabel = "تسجيل الخروج";
    // Reads "your points balance"; the profile group below has a separate, shorter caption for a
    // balance.
    static constexpr const char* pointsBalanceCaption = "رصيدك من النقاط";
    static constexpr const char* offerwallLabel = "اجمع نقاط من العروض";
    static constexpr const char* adOfferwallLabel = "اجمع نقاط من الإعلانات";
    // Profile screen and invitation panel.
    static constexpr const char* balanceCaption = "رصيد النقاط";
    static constexpr const char* editLabel = "تعديل";
    static constexpr const char* newNumberPlaceholder = "الرقم الجديد";
    static constexpr const char* myCoursesLabel = "كورساتي";
    static constexpr const char* inviteLabel = "ادعُ أصدقاءك";
    static constexpr const char* invitationPanelTitle = "رابط الدعوة";
    static constexpr const char* copyLinkLabel = "نسخ الرابط";
    static constexpr const char* shareLinkLabel = "مشاركة";
    static constexpr const char* courseDescriptionCaption = "عن الكورس";
    // Three choices: the exam alone, the certificate alone, or both together.
    static constexpr const char* examOptionLabel = "الامتحان";
    static constexpr const char* certificateOptionLabel = "الشهادة";
    static constexpr const char* examAndCertificateOptionLabel = "الامتحان والشهادة";
    static constexpr const char* pointsUnit = "نقطة";
    static constexpr const char* buyLabel = "شراء";
    static constexpr const char* lessonsCaption = "الدروس";
    static constexpr const char* certificateFormTitle = "بيانات الشهادة";
    // Asks for the name to appear on the certificate, which is worded apart from the account's
    // name prompt.
    static constexpr const char* certificateNamePlaceholder = "الاسم على الشهادة";
    static constexpr const char* certificateEmailPlaceholder = "البريد الإلكتروني";
    static constexpr const char* certificateSubmitLabel = "شراء الشهادة";
};

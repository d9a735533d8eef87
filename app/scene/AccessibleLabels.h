/*
 * Holds the spoken Arabic phrases as compile-time pointers to string literals, so users can keep a
 * pointer without owning or freeing anything.
 */
#pragma once
// What a screen reader says for controls that show no text of their own.

namespace AccessibleLabels {
inline constexpr const char* chat = "تواصل معنا";
inline constexpr const char* search = "البحث عن دورة";
inline constexpr const char* searchSubmit = "ابحث";
inline constexpr const char* closeVideo = "إغلاق الفيديو";
inline constexpr const char* video = "فيديو الدرس";
inline constexpr const char* loading = "جاري التحميل";
inline constexpr const char* logo = "شعار الكلية";
inline constexpr const char* country = "الدولة";
inline constexpr const char* serviceContent = "عرض للحصول على نقاط";
inline constexpr const char* avatar = "صورة الحساب";
inline constexpr const char* navigation = "التنقل بين الشاشات";
// This phrase and the next two match the three LessonState values, whose button differs only by
// colour and icon; the locked one also says what unlocks it.
inline constexpr const char* watchLesson = "مشاهدة";
inline constexpr const char* buy = "شراء";
inline constexpr const char* locked = "مقفل، اشترِ الدرس السابق أولاً";
inline constexpr const char* lessons = "الدروس";
}

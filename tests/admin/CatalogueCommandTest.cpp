// `college-server catalogue import|export` on both backends: the round trip of the demo
// catalogue, edits by key that keep ids, owned lessons that are never dropped silently,
// files refused whole, an import killed mid-way and two imports at once.

#include "tests/admin/OperatorFixture.h"
#include "tests/cluster/ServerProcess.h"

#include "server/admin/CatalogueFile.h"
#include "server/store/CourseStore.h"
#include "server/store/PictureMaker.h"
#include "server/store/PointsLedger.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <future>
#include <map>
#include <set>

namespace {

using ordered = nlohmann::ordered_json;

// Must match the export's layout byte for byte, since tests compare the two texts: two-space
// indent, Arabic left unescaped, a newline at the end. The ordered JSON type keeps members in the
// order they were read, so parsing an export, editing it and dumping it changes nothing but the
// edit.
std::string Dump(const ordered& document)
{
    return document.dump(2, ' ', false) + "\n";
}

// Lesson ids by (course key, lesson key), of the lessons on show.
std::map<std::pair<std::string, std::string>, int64_t> LessonIds(OperatorFixture& f)
{
    // The key is a pair because a lesson key is unique within its course and not beyond it: the
    // courses of BigCatalogue all have a lesson "l0".
    std::map<std::pair<std::string, std::string>, int64_t> ids;
    auto connection = f.database->Acquire();
    auto rows = connection->Prepare(
        "SELECT c.key, l.key, l.id FROM lessons l JOIN courses c ON c.id = l.course_id WHERE l.retired = 0");
    while (rows.Step()) {
        ids[{rows.Text(0), rows.Text(1)}] = rows.Int(2);
    }
    return ids;
}

std::vector<std::string> LessonKeysInOrder(OperatorFixture& f, const std::string& courseKey)
{
    std::vector<std::string> keys;
    auto connection = f.database->Acquire();
    auto rows = connection->Prepare("SELECT l.key FROM lessons l JOIN courses c ON c.id = l.course_id "
                                    "WHERE c.key = ? AND l.retired = 0 ORDER BY l.sort_order");
    // Parameters are counted from 1, while the columns read below are counted from 0.
    rows.Bind(1, courseKey);
    while (rows.Step()) {
        keys.push_back(rows.Text(0));
    }
    return keys;
}

// The demo catalogue and `courses` more courses with `lessons` lessons each, in a topic of their own.
std::string BigCatalogue(const std::string& demo, int courses, int lessons, const std::string& prefix)
{
    auto parsed = CatalogueFile::Parse(demo, ".");
    EXPECT_TRUE(parsed.catalogue);
    CatalogueFile catalogue = *parsed.catalogue;
    // The prefix keeps the added keys apart from the demo's and lets a test count them afterwards:
    // with "big-" the courses are "big-course-0", "big-course-1" and so on, found by LIKE 'big-%'.
    // The additions go to the end, so the demo courses keep their places in the list.
    catalogue.topics.push_back({prefix + "topic", "موضوع كبير"});
    for (int c = 0; c < courses; ++c) {
        CatalogueFile::Course course;
        course.key = prefix + "course-" + std::to_string(c);
        course.topic = prefix + "topic";
        course.name = "دورة " + std::to_string(c);
        course.description = "وصف الدورة";
        course.examPrice = 10;
        course.certificatePrice = 20;
        course.examCertificatePrice = 25;
        for (int l = 0; l < lessons; ++l) {
            course.lessons.push_back({"l" + std::to_string(l), "درس " + std::to_string(l), "", "https://video.example/v" + std::to_string(l), 5});
        }
        catalogue.courses.push_back(std::move(course));
    }
    return catalogue.ToJson();
}

// Runs three imports in a row on one database: the unchanged export, an edited one, and the first
// again. Ids are compared after each, because purchases and ledger entries refer to lessons by id;
// an import that deleted and inserted afresh could export the right text and still break those.
TEST(CatalogueCommand, ExportReadsBackByteForByteAndEditsByKeyKeepEveryId)
{
    for (Backend backend : bothBackends) {
        SCOPED_TRACE(BackendName(backend));
        OperatorFixture f(backend);
        const std::string demo = f.Export();
        ASSERT_FALSE(demo.empty());
        // Taken before the first import, as the ids that the later ones are held to.
        const auto demoIds = LessonIds(f);
        const int64_t pythonCourse = f.Number("SELECT id FROM courses WHERE key = 'course-1'");

        const auto same = f.Run({"catalogue", "import", f.Write("demo.json", demo).string()});
        ASSERT_EQ(same.status, 0) << same.err;
        EXPECT_EQ(f.Export(), demo);
        EXPECT_EQ(LessonIds(f), demoIds);

        // Reorder, add and remove lessons after the two the first demo user owns, rename a
        // course, add a topic and a course.
        ordered edited = ordered::parse(demo);
        auto& course = edited["courses"][0];
        ASSERT_EQ(course["key"], "course-1");
        auto& lessons = course["lessons"];
        std::swap(lessons[3], lessons[4]);
        // Goes in at index 2, behind the two owned lessons, because a new lesson in front of an
        // owned one is refused. Lessons 1 2 3 4 5 became 1 2 3 5 4 by the swap and are now 1 2 new
        // 3 5 4. The order of 0 is overwritten by the loop below.
        lessons.insert(lessons.begin() + 2, ordered {{"key", "new-lesson"}, {"order", 0}, {"title", "درس جديد"},
                                                    {"description", ""}, {"video_url", "https://video.example/new"}, {"price", 7}});
        lessons.erase(lessons.end() - 1);
        // Orders must run from 1 without a gap, so they are written anew after the moves.
        for (size_t i = 0; i < lessons.size(); ++i) {
            lessons[i]["order"] = i + 1;
        }
        course["name"] = "بايثون من جديد";
        edited["topics"].push_back(ordered {{"key", "science"}, {"name", "العلوم"}});
        // A copy of the second course supplies the remaining members; it needs a key of its own,
        // as two courses with one key are refused.
        ordered added = edited["courses"][1];
        added["key"] = "physics";
        added["topic"] = "science";
        added["lessons"] = ordered::array({ordered {{"key", "one"}, {"order", 1}, {"title", "الحركة"}, {"description", ""},
            {"video_url", "https://video.example/p1"}, {"price", 0}}});
        // Growing the list may move its elements, so the reference `course` must not be used after
        // this line. `lessons` lives in the course object's own heap storage, which stays where it
        // is, and is still read below.
        edited["courses"].push_back(added);
        const auto changed = f.Run({"catalogue", "import", f.Write("edited.json", Dump(edited)).string()});
        ASSERT_EQ(changed.status, 0) << changed.err;

        EXPECT_EQ(f.Number("SELECT id FROM courses WHERE key = 'course-1'"), pythonCourse);
        EXPECT_EQ(f.Number("SELECT COUNT(*) FROM courses WHERE key = 'course-1' AND name = 'بايثون من جديد'"), 1);
        std::vector<std::string> expectedOrder;
        for (const auto& lesson : lessons) {
            expectedOrder.push_back(lesson["key"]);
        }
        EXPECT_EQ(LessonKeysInOrder(f, "course-1"), expectedOrder);
        const auto editedIds = LessonIds(f);
        // Demo lessons that the edit removed have no entry now and are skipped. The others must
        // keep their ids, including the two that changed places.
        for (const auto& [key, id] : demoIds) {
            if (editedIds.count(key)) {
                EXPECT_EQ(editedIds.at(key), id) << key.first << "/" << key.second;
            }
        }
        EXPECT_GT(f.Number("SELECT id FROM courses WHERE key = 'physics'"), pythonCourse);
        auto check = f.Run({"check"});
        EXPECT_EQ(check.status, 0) << check.out;

        // Back to the demo file: the demo catalogue again, with the ids it had.
        const auto back = f.Run({"catalogue", "import", f.Write("demo.json", demo).string()});
        ASSERT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(f.Export(), demo);
        for (const auto& [key, id] : LessonIds(f)) {
            // One lesson was added and one removed, so size() is still the demo's count: with 8
            // lessons the name is "lesson-8", the demo's last. The edit dropped that lesson, so
            // the id it returns with is not checked here.
            if (key.second != "lesson-" + std::to_string(lessons.size())) {
                EXPECT_EQ(demoIds.at(key), id) << key.first << "/" << key.second;
            }
        }
        // Nobody owns anything of the added course, so its row goes altogether instead of staying
        // behind as retired.
        EXPECT_EQ(f.Number("SELECT COUNT(*) FROM courses WHERE key = 'physics'"), 0);
        EXPECT_EQ(f.Number("SELECT COUNT(*) FROM topics WHERE key = 'science'"), 0);
    }
}

// Removing an owned lesson takes it off show but keeps its row, so that the purchase and the
// ledger entry still point at something. The steps build on each other: refused, allowed with the
// option, a bad order refused, then the lesson restored.
TEST(CatalogueCommand, AnOwnedLessonGoesOnlyWhenAllowedAndItsOwnershipAndHistoryStay)
{
    for (Backend backend : bothBackends) {
        SCOPED_TRACE(BackendName(backend));
        OperatorFixture f(backend);
        const std::string demo = f.Export();
        // The first demo user owns the first two lessons of course-1.
        ordered edited = ordered::parse(demo);
        auto& lessons = edited["courses"][0]["lessons"];
        ASSERT_EQ(lessons[1]["key"], "lesson-2");
        lessons.erase(lessons.begin() + 1);
        // Closes the gap the removal left: lesson-3 moves from order 3 to 2.
        for (size_t i = 0; i < lessons.size(); ++i) {
            lessons[i]["order"] = i + 1;
        }
        const auto file = f.Write("without-lesson-2.json", Dump(edited)).string();
        // Read while the lesson is still on show; the message and the later queries name it by
        // this id.
        const int64_t lessonId = f.Number("SELECT l.id FROM lessons l JOIN courses c ON c.id = l.course_id "
                                          "WHERE c.key = 'course-1' AND l.key = 'lesson-2'");

        const auto refused = f.Run({"catalogue", "import", file});
        EXPECT_EQ(refused.status, 1);
        // The message has to give the operator what is needed to decide: which lesson, its id, how
        // many users own it, and the option that lets the removal through.
        EXPECT_NE(refused.err.find("lesson \"lesson-2\" (id " + std::to_string(lessonId) + ") is owned by 1 user"),
            std::string::npos)
            << refused.err;
        EXPECT_NE(refused.err.find("--allow-removing-owned"), std::string::npos);
        EXPECT_EQ(f.Export(), demo);

        const auto allowed = f.Run({"catalogue", "import", file, "--allow-removing-owned"});
        ASSERT_EQ(allowed.status, 0) << allowed.err;
        // The retired lesson is absent from the export, which therefore equals the edited file
        // exactly.
        EXPECT_EQ(f.Export(), Dump(edited));
        // The purchase, its ledger entry under "lesson:" and the id, and the lesson's row are
        // looked up one by one, since the export shows none of them.
        EXPECT_EQ(f.Number("SELECT COUNT(*) FROM lesson_purchases WHERE lesson_id = " + std::to_string(lessonId)), 1);
        EXPECT_EQ(f.Number("SELECT COUNT(*) FROM points_ledger WHERE source = 'lesson:" + std::to_string(lessonId) + "'"), 1);
        EXPECT_EQ(f.Number("SELECT COUNT(*) FROM lessons WHERE id = " + std::to_string(lessonId) + " AND retired = 1"), 1);
        auto check = f.Run({"check"});
        EXPECT_EQ(check.status, 0) << check.out;

        // A new lesson before one that is owned would leave its owner without the first lessons.
        ordered early = ordered::parse(demo);
        // Built from the demo again, so this file also lists lesson-2; the fault under test is the
        // new lesson in front, which pushes the owned lesson-1 to order 2.
        auto& first = early["courses"][0]["lessons"];
        first.insert(first.begin(), ordered {{"key", "prologue"}, {"order", 1}, {"title", "تمهيد"}, {"description", ""},
                                        {"video_url", "https://video.example/0"}, {"price", 0}});
        for (size_t i = 0; i < first.size(); ++i) {
            first[i]["order"] = i + 1;
        }
        // Not the demo text: lesson-2 is still retired at this point, and a refusal must leave it
        // so.
        const std::string before = f.Export();
        // The option is given to show that it covers removals and does not excuse a wrong order.
        const auto misordered = f.Run({"catalogue", "import", f.Write("prologue.json", Dump(early)).string(), "--allow-removing-owned"});
        EXPECT_EQ(misordered.status, 1);
        EXPECT_NE(misordered.err.find("courses[0] (course \"course-1\"): the new order puts a lesson before lessons that 1 user owns"),
            std::string::npos)
            << misordered.err;
        EXPECT_EQ(f.Export(), before);

        // Listed again under its key, the lesson comes back with its id.
        ASSERT_EQ(f.Run({"catalogue", "import", f.Write("demo.json", demo).string()}).status, 0);
        EXPECT_EQ(f.Export(), demo);
        // The same row is on show again, so the owner's purchase applies without any change to it.
        EXPECT_EQ(f.Number("SELECT COUNT(*) FROM lessons WHERE id = " + std::to_string(lessonId) + " AND retired = 0"), 1);
    }
}

// Follows pictures from the catalogue file through the import and the export to the running
// server. One PNG, one JPEG and one outside address are used, because the first two are stored and
// served here while the address is passed on untouched.
TEST(CatalogueCommand, PicturesFromFilesAreCheckedStoredAndExportedAddressesKeptAsGiven)
{
    OperatorFixture f(Backend::sqlite);
    ordered edited = ordered::parse(f.Export());
    const auto png = PictureMaker::EncodePng(PictureMaker::CoursePicture(99));
    const auto jpeg = PictureMaker::EncodeJpeg(PictureMaker::CoursePicture(98));
    ASSERT_TRUE(png && jpeg);
    f.Write("card.png", *png);
    f.Write("card.jpg", *jpeg);
    edited["courses"][0]["picture"] = "card.png";
    edited["courses"][1]["picture"] = "card.jpg";
    edited["courses"][2]["picture"] = "https://cdn.example/pictures/3.webp?v=2";
    const auto ran = f.Run({"catalogue", "import", f.Write("pictures.json", Dump(edited)).string()});
    ASSERT_EQ(ran.status, 0) << ran.err;

    const std::string exported = f.Export();
    ordered result = ordered::parse(exported);
    // Stored pictures are exported inside the document as data addresses, so the export can be
    // imported without the picture files beside it.
    EXPECT_EQ(result["courses"][0]["picture"], "data:image/png;base64," + CatalogueFile::EncodeBase64(*png));
    EXPECT_EQ(result["courses"][1]["picture"], "data:image/jpeg;base64," + CatalogueFile::EncodeBase64(*jpeg));
    EXPECT_EQ(result["courses"][2]["picture"], "https://cdn.example/pictures/3.webp?v=2");
    // The export, with its pictures inline, reads back as the same catalogue.
    ASSERT_EQ(f.Run({"catalogue", "import", f.Write("again.json", exported).string()}).status, 0);
    EXPECT_EQ(f.Export(), exported);

    // The server serves the stored pictures and hands the address out as it is.
    const auto config = f.Write("server.json",
        R"({"loginPayloadKey": "k", "providerSecret": "provider-secret", "rewardSecret": "reward-secret"})");
    // Port 0 lets the system choose a free port; server.Port() tells which one it got.
    ServerProcess server({"--port", "0", "--tls-port", "0", "--config", config.string(), "--db", f.address, "--data-dir",
                             f.folder.string()},
        f.folder / "server.log");
    ASSERT_TRUE(server.Ready()) << server.Log();
    auto client = server.Client();
    struct Served {
        int64_t course;
        std::string image;
        // Empty for the outside address, which is then not fetched.
        std::optional<std::string> bytes;
        const char* type;
    };
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    // The ids 1 to 3 are those of the first three courses in the demo file, whose pictures were
    // set above.
    for (const Served& c : std::vector<Served> {{1, base + "/media/course/1.png", *png, "image/png"},
             {2, base + "/media/course/2.jpg", *jpeg, "image/jpeg"},
             {3, "https://cdn.example/pictures/3.webp?v=2", std::nullopt, ""}}) {
        auto course = client.Get(("/api/college/show_course/" + std::to_string(c.course)).c_str());
        ASSERT_TRUE(course);
        EXPECT_EQ(nlohmann::json::parse(course->body)["data"]["image"], c.image);
        if (c.bytes) {
            // The client takes a path, so the scheme, host and port are cut off: what remains of
            // the first address is "/media/course/1.png".
            auto picture = client.Get(c.image.substr(base.size()).c_str());
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->status, 200);
            EXPECT_EQ(picture->body, *c.bytes);
            EXPECT_EQ(picture->get_header_value("Content-Type"), c.type);
        }
    }
    // A stored PNG is not served under the other type's name.
    auto wrong = client.Get("/media/course/1.jpg");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 404);
}

// One faulty file and the message it must cause. `make` builds the file's text from the demo
// export and gets the fixture as well, so that it can put a picture file in place; `error` is
// looked for as a part of the error output.
struct BadFile {
    const char* name;
    std::function<std::string(OperatorFixture&, const std::string& demo)> make;
    const char* error;
};

// Gives each case a document of its own, so an edit cannot reach the next case.
ordered Demo(const std::string& demo)
{
    return ordered::parse(demo);
}

// Each case brings in one fault and expects a message that leads to it, mostly by its path in the
// document with indexes from 0. After each refusal the export must still equal the demo.
TEST(CatalogueCommand, EveryFaultOfAFileIsNamedAndNothingIsWritten)
{
    // The first cases fail before the catalogue's content matters. The sizes lie beyond the
    // limits: 100 nested lists against 16 levels, and 65 << 20 bytes of padding, which is 65 MiB,
    // against 64 MiB.
    const std::vector<BadFile> cases = {
        {"not JSON", [](auto&, const auto&) { return std::string("{\"topics\": [,]}"); }, "not JSON: line 1"},
        {"too deep", [](auto&, const auto&) { return std::string(100, '[') + std::string(100, ']'); },
            "nested deeper than 16 levels"},
        {"too large",
            [](auto&, const auto&) { return "{\"topics\": [], \"courses\": [], \"pad\": \"" + std::string(65 << 20, 'x') + "\"}"; },
            "larger than 64 MiB"},
        {"not UTF-8",
            [](auto&, const auto& demo) {
                ordered d = Demo(demo);
                // The JSON library throws when asked to dump invalid UTF-8, so a plain word is
                // dumped first and its 11 characters are then replaced in the text.
                d["courses"][0]["name"] = "placeholder";
                std::string text = Dump(d);
                // The byte C3 opens a two-byte character, but 28 is an ordinary "(" and cannot
                // continue it.
                text.replace(text.find("placeholder"), 11, "bad \xC3\x28 text");
                return text;
            },
            "is not UTF-8 text"},
        {"a member given twice",
            [](auto&, const auto& demo) {
                std::string text = demo;
                // Done on the text because the JSON type holds a member once. The first "name" is
                // that of topics[0], which already has a key, so the object ends up with two.
                text.replace(text.find("\"name\""), 6, "\"key\": \"twice\", \"name\"");
                return text;
            },
            "topics[0].key: the member \"key\" appears twice"},
        {"two courses with one key",
            [](auto&, const auto& demo) {
                ordered d = Demo(demo);
                // The later of the two courses is the one reported: index 3 repeats the key that
                // index 1 holds.
                d["courses"][3]["key"] = d["courses"][1]["key"];
                return Dump(d);
            },
            "courses[3].key: another course already has the key \"course-2\""},
        {"a lesson order with a gap",
            [](auto&, const auto& demo) {
                ordered d = Demo(demo);
                // Index 3 is the fourth lesson and must have order 4; 5 leaves a gap.
                d["courses"][2]["lessons"][3]["order"] = 5;
                return Dump(d);
            },
            "courses[2].lessons[3].order: must be 4"},
        {"a negative price",
            [](auto&, const auto& demo) {
                ordered d = Demo(demo);
                d["courses"][3]["lessons"][2]["price"] = -1;
                return Dump(d);
            },
            "courses[3].lessons[2].price: must be a whole number from 0 to 1000000 (course \"course-4\", lesson \"lesson-3\")"},
        {"a huge price",
            [](auto&, const auto& demo) {
                ordered d = Demo(demo);
                // One more than the highest price allowed.
                d["courses"][0]["exam_price"] = 1000001;
                return Dump(d);
            },
            "courses[0].exam_price: must be a whole number from 0 to 1000000"},
        {"a price that is no whole number",
            [](auto&, const auto& demo) {
                ordered d = Demo(demo);
                d["courses"][0]["certificate_price"] = 12.5;
                return Dump(d);
            },
            "courses[0].certificate_price: must be a whole number"},
        {"a course of an unknown topic",
            [](auto&, const auto& demo) {
                ordered d = Demo(demo);
                d["courses"][0]["topic"] = "nowhere";
                return Dump(d);
            },
            "courses[0].topic: names no topic of this file: \"nowhere\""},
        {"a picture that is not a picture",
            [](OperatorFixture& f, const auto& demo) {
                // The name ends in .png but the content is text, so the test shows that the bytes
                // decide and not the name.
                f.Write("fake.png", "this is text, not a picture");
                ordered d = Demo(demo);
                d["courses"][0]["picture"] = "fake.png";
                return Dump(d);
            },
            "courses[0].picture: not a PNG or JPEG picture"},
        {"a picture cut short",
            [](OperatorFixture& f, const auto& demo) {
                auto png = PictureMaker::EncodePng(PictureMaker::CoursePicture(5));
                // The first half still begins like a PNG, so the file is recognised as one and
                // then reported as damaged, not as something other than a picture.
                f.Write("cut.png", png->substr(0, png->size() / 2));
                ordered d = Demo(demo);
                d["courses"][1]["picture"] = "cut.png";
                return Dump(d);
            },
            "courses[1].picture: a damaged PNG picture"},
        {"a picture too wide",
            [](OperatorFixture& f, const auto& demo) {
                PictureMaker::Image wide;
                // Too wide but only two rows high, which keeps the file small: the limit on the
                // dimensions must catch it, not the one on the file size.
                wide.width = 5000;
                wide.height = 2;
                // The buffer needs one byte per channel of each pixel: with 3 channels, 5000 x 2 x
                // 3 = 30000.
                wide.pixels.assign(static_cast<size_t>(wide.width * wide.height * wide.channels), 200);
                f.Write("wide.png", *PictureMaker::EncodePng(wide));
                ordered d = Demo(demo);
                d["courses"][2]["picture"] = "wide.png";
                return Dump(d);
            },
            "courses[2].picture: the picture must be from 1x1 to 4096x4096 pixels"},
        {"a picture file too large",
            [](OperatorFixture& f, const auto& demo) {
                // Starts like a JPEG and goes on with 3 MiB of zeros, past the limit of 2 MiB. The
                // message must be about the size, although the content is no whole picture either.
                f.Write("huge.jpg", "\xFF\xD8\xFF" + std::string(3 << 20, '\0'));
                ordered d = Demo(demo);
                d["courses"][2]["picture"] = "huge.jpg";
                return Dump(d);
            },
            "is larger than 2 MiB"},
        {"a JPEG cut short",
            [](OperatorFixture& f, const auto& demo) {
                auto jpeg = PictureMaker::EncodeJpeg(PictureMaker::CoursePicture(5));
                f.Write("cut.jpg", jpeg->substr(0, jpeg->size() / 2));
                ordered d = Demo(demo);
                d["courses"][3]["picture"] = "cut.jpg";
                return Dump(d);
            },
            "courses[3].picture: a damaged JPEG picture"},
        {"a picture file that is missing",
            [](auto&, const auto& demo) {
                ordered d = Demo(demo);
                d["courses"][1]["picture"] = "missing.jpg";
                return Dump(d);
            },
            "courses[1].picture: cannot read the picture file"},
        {"a lesson without an address",
            [](auto&, const auto& demo) {
                ordered d = Demo(demo);
                d["courses"][1]["lessons"][0]["video_url"] = "not an address";
                return Dump(d);
            },
            "courses[1].lessons[0].video_url: must be an http(s) address"},
        {"a lesson video path outside this server's videos",
            [](auto&, const auto& demo) {
                ordered d = Demo(demo);
                // Begins with a media path and ends in a file type, but its ".." steps lead out of
                // that folder, so it gets the same refusal as a text that is no address.
                d["courses"][1]["lessons"][0]["video_url"] = "/media/lesson/../../etc/passwd.webm";
                return Dump(d);
            },
            "courses[1].lessons[0].video_url: must be an http(s) address"},
        {"a top level that is a list", [](auto&, const auto&) { return std::string("[]"); },
            "(top): must be an object with \"topics\" and \"courses\""},
        {"no courses", [](auto&, const auto&) { return std::string("{\"topics\": []}"); }, "courses: must be a list"},
        {"a topic that is no object",
            [](auto&, const auto& demo) {
                ordered d = Demo(demo);
                d["topics"][2] = "البرمجة";
                return Dump(d);
            },
            "topics[2]: must be an object"},
        {"a lesson list given twice",
            [](auto&, const auto& demo) {
                std::string text = demo;
                // The first "lessons" in the text belongs to courses[0]. An empty list goes in
                // before the real one, so a reader that kept just one of the two would hide the
                // fault.
                text.replace(text.find("\"lessons\""), 9, "\"lessons\": [], \"lessons\"");
                return text;
            },
            "courses[0].lessons: the member \"lessons\" appears twice"},
        {"a key that is no plain text",
            [](auto&, const auto& demo) {
                ordered d = Demo(demo);
                // Names and titles may be Arabic; keys may not.
                d["courses"][4]["lessons"][0]["key"] = "مقدمة";
                return Dump(d);
            },
            "courses[4].lessons[0].key: must be a text of 1 to 64 letters"},
        {"a misspelt member",
            [](auto&, const auto& demo) {
                ordered d = Demo(demo);
                // An unknown member is an error and is not skipped, so a misspelt name cannot
                // quietly lose its value.
                d["courses"][1]["featurd"] = true;
                return Dump(d);
            },
            "courses[1].featurd: is not a member this file has"},
    };
    // One database serves all the cases, since none of them may change it. A case that did write
    // would also fail the ones after it, so look at the first failure.
    OperatorFixture f(Backend::sqlite);
    const std::string demo = f.Export();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = f.Write("bad.json", c.make(f, demo));
        const auto ran = f.Run({"catalogue", "import", file.string()});
        EXPECT_EQ(ran.status, 1);
        EXPECT_NE(ran.err.find(c.error), std::string::npos) << ran.err;
        EXPECT_NE(ran.err.find("nothing was written"), std::string::npos) << ran.err;
        // Compared inside EXPECT_TRUE, a mismatch prints this short text and not two whole
        // catalogues.
        EXPECT_TRUE(f.Export() == demo) << "the catalogue changed";
    }
}

// The import is killed by a signal it cannot catch, so no code of its own can tidy up. What it had
// written by then must not show to anyone who opens the database afterwards.
TEST(CatalogueCommand, AnImportKilledMidWayLeavesTheOldCatalogueWhole)
{
    for (Backend backend : bothBackends) {
        SCOPED_TRACE(BackendName(backend));
        OperatorFixture f(backend);
        const std::string demo = f.Export();
        // 3000 courses with 20 lessons each make 60000 lessons, enough that the import is far from
        // done when its output blocks.
        const auto file = f.Write("big.json", BigCatalogue(demo, 3000, 20, "big-"));
        // A line per course fills the unread pipe after some dozens of the 3000 are
        // written: stopped well into the writes, yet far from their end.
        auto import = f.Start({"catalogue", "import", file.string(), "--progress"}, ErrorOutput::held);
        ASSERT_TRUE(import->WaitUntilHeld()) << "ended: " << import->Wait(0);
        import->Kill();
        // A process ended by a signal reports 128 plus the signal's number, here 128 + 9 = 137.
        // Any other value means the import ended by itself and the checks below would prove
        // nothing.
        ASSERT_EQ(import->Wait(), 128 + SIGKILL) << "the import ended before it was killed: " << import->Out();

        EXPECT_EQ(f.Export(), demo);
        // Asks the table directly, so rows that an export might leave out are counted too.
        EXPECT_EQ(f.Number("SELECT COUNT(*) FROM courses WHERE key LIKE 'big-%'"), 0);
        auto check = f.Run({"check"});
        EXPECT_EQ(check.status, 0) << check.out;
    }
}

// Holds one import in the middle of its writes, starts another, and checks that reads go on, that
// the second waits, and that the second's catalogue is the final one.
TEST(CatalogueCommand, ASecondImportWaitsForTheFirstAndRunsAfterIt)
{
    for (Backend backend : bothBackends) {
        SCOPED_TRACE(BackendName(backend));
        OperatorFixture f(backend);
        const std::string demo = f.Export();
        const auto big = f.Write("big.json", BigCatalogue(demo, 1500, 20, "big-"));
        const auto small = f.Write("demo.json", demo);
        // The first stops part way through its writes until its progress lines are read.
        auto first = f.Start({"catalogue", "import", big.string(), "--progress"}, ErrorOutput::held);
        ASSERT_TRUE(first->WaitUntilHeld()) << "ended: " << first->Wait(0);
        auto second = f.Start({"catalogue", "import", small.string()});
        // The second import must have read and checked its file before the test looks at it;
        // otherwise it might merely be slow to start, not waiting.
        ASSERT_TRUE(second->WaitForError("checked")) << second->Err();
        // Reading goes on meanwhile, from the catalogue as it was.
        EXPECT_EQ(f.Export(), demo);
        const auto check = f.Run({"check"});
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        // Wait(0) returns -1 for a process that is still running. Both imports have to be running
        // here for the reads above to have happened during the first one's writes.
        EXPECT_EQ(first->Wait(0), -1) << "the first import ended before the reads; they prove nothing";
        EXPECT_EQ(second->Wait(0), -1) << "the second import did not wait for the first";
        // Has to come before the waits: the first import is stuck on its full pipe and the second
        // is stuck behind the first.
        first->Release();
        EXPECT_EQ(first->Wait(), 0) << first->Err();
        EXPECT_EQ(second->Wait(), 0) << second->Err();
        // The second began while the first was writing: its catalogue is the one left.
        EXPECT_EQ(f.Export(), demo);
        // The first import did commit its 1500 courses, as its status shows; that none is left
        // proves the second ran after it and removed them.
        EXPECT_EQ(f.Number("SELECT COUNT(*) FROM courses WHERE key LIKE 'big-%'"), 0);
    }
}

// Asks a live server for one course's lessons over and over during an import. The reply before and
// the reply after are the two allowed; anything else would be a half-written state.
TEST(CatalogueCommand, AServerRunningThroughAnImportShowsTheOldCatalogueOrTheNewNeverAMix)
{
    for (Backend backend : bothBackends) {
        SCOPED_TRACE(BackendName(backend));
        OperatorFixture f(backend);
        const std::string demo = f.Export();
        // Course 1's lessons after two it does not own swap places and every title changes,
        // among many other writes.
        auto parsed = CatalogueFile::Parse(BigCatalogue(demo, 1500, 20, "big-"), ".");
        ASSERT_TRUE(parsed.catalogue);
        auto& lessons = parsed.catalogue->courses[0].lessons;
        std::swap(lessons[3], lessons[4]);
        // With each title changed, a reply that took even one lesson from the other catalogue
        // differs from both allowed texts.
        for (auto& lesson : lessons) {
            lesson.title += " (محدث)";
        }
        const auto file = f.Write("new.json", parsed.catalogue->ToJson());

        const auto config = f.Write("server.json",
            R"({"loginPayloadKey": "k", "providerSecret": "provider-secret", "rewardSecret": "reward-secret"})");
        std::vector<std::string> arguments = {"--port", "0", "--tls-port", "0", "--config", config.string(), "--data-dir", f.folder.string()};
        // These differ by backend and point the server at the database the import writes to.
        for (const auto& argument : f.DatabaseArguments()) {
            arguments.push_back(argument);
        }
        ServerProcess server(arguments, f.folder / "server.log");
        ASSERT_TRUE(server.Ready()) << server.Log();
        auto client = server.Client();
        auto lessonsNow = [&] {
            auto reply = client.Get("/api/college/course_lessons/1");
            // A failed request yields a text that matches neither catalogue, so it fails the test
            // too and is not passed over.
            return reply ? reply->body : std::string("<no reply>");
        };
        const std::string before = lessonsNow();

        auto import = f.Start({"catalogue", "import", file.string()});
        std::set<std::string> seen;
        // Wait(0) is negative while the import runs. The set keeps one copy of each distinct
        // reply, however many times it came.
        while (import->Wait(0) < 0) {
            seen.insert(lessonsNow());
        }
        ASSERT_EQ(import->Wait(), 0) << import->Err();
        const std::string after = lessonsNow();
        // If the two replies were equal, the import would have changed nothing visible and the
        // check for a mix would mean nothing.
        EXPECT_NE(after, before);
        seen.erase(before);
        seen.erase(after);
        // The message is evaluated only when the check fails, and then the set has a first
        // element.
        EXPECT_TRUE(seen.empty()) << "a reply of neither catalogue: " << *seen.begin();
    }
}

// Servers of one PostgreSQL database sell while an import runs. A purchase of a course whose
// lessons the import reorders or removes waits for it and then meets the new catalogue, so
// the import's view of who owns what stays true and check finds nothing; a purchase of a
// course the import leaves as it was goes through meanwhile.
TEST(CatalogueCommand, PurchasesRacingAnImportOnPostgresLeaveNothingForCheck)
{
    using Outcome = CourseStore::PurchaseOutcome;
    struct Case {
        const char* name;
        // The demo's first user owns lessons 1 and 2 of course 1 and lesson 1 of course 7
        // (the file's first and seventh).
        int64_t course;
        // The place of the lesson to buy before the import, counted from 1.
        int64_t sortOrder;
        std::function<void(CatalogueFile&)> edit;
        // What the purchase must return once it meets the new catalogue.
        Outcome outcome;
    };
    const std::vector<Case> cases = {
        {"lesson 3 moves behind lesson 4", 1, 3,
            [](CatalogueFile& catalogue) {
                auto& lessons = catalogue.courses[0].lessons;
                // Lesson-3 becomes the fourth. Its buyer owns the first two, and lesson-4, now in
                // front of it, is not owned, so the purchase is turned down. Had it gone through
                // against the old order, the owner would be left with a gap.
                std::swap(lessons[2], lessons[3]);
            },
            Outcome::previousNotOwned},
        {"lesson 2 goes", 7, 2,
            [](CatalogueFile& catalogue) {
                auto& lessons = catalogue.courses[6].lessons;
                // Nobody owns this lesson when the import starts, so it can be removed without the
                // option. The waiting purchase then asks for an id that is no longer on sale.
                lessons.erase(lessons.begin() + 1);
            },
            Outcome::unknownItem},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OperatorFixture f(Backend::postgres);
        const std::string demo = f.Export();
        // Makes sure the demo has a course 7, which the second case relies on.
        ASSERT_EQ(f.Number("SELECT id FROM courses WHERE id = 7"), 7);
        auto parsed = CatalogueFile::Parse(BigCatalogue(demo, 1500, 20, "big-"), ".");
        ASSERT_TRUE(parsed.catalogue);
        // The added courses stand behind the demo's, so the indexes used by the edits still mean
        // the demo's courses.
        c.edit(*parsed.catalogue);
        const auto file = f.Write("new.json", parsed.catalogue->ToJson());
        // Gives the buyer plenty of points, so that a lack of them cannot be the reason for an
        // outcome.
        ASSERT_EQ(PointsLedger::Grant(*f.database, 1, 100000, "lessons to buy", 1800000000).kind,
            PointsLedger::GrantResult::granted);
        // Looked up before the import starts, because afterwards another lesson may have this
        // place or the lesson may be gone.
        const int64_t raced = f.Number("SELECT id FROM lessons WHERE course_id = " + std::to_string(c.course)
            + " AND sort_order = " + std::to_string(c.sortOrder));
        const int64_t unrelated = f.Number("SELECT id FROM lessons WHERE course_id = 2 AND sort_order = 1");
        CourseStore store(*f.database);

        // Stopped part way through its writes until its progress lines are read.
        auto import = f.Start({"catalogue", "import", file.string(), "--progress"}, ErrorOutput::held);
        ASSERT_TRUE(import->WaitUntilHeld()) << "ended: " << import->Wait(0);
        // Runs on its own thread so that the test can notice a purchase that blocks.
        auto sale = std::async(std::launch::async, [&] { return store.PurchaseLesson(1, unrelated, 1800000000); });
        const bool soldMeanwhile = sale.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        EXPECT_TRUE(soldMeanwhile) << "a course the import leaves as it was waited for the import";
        // The purchase is blocked by the held import. Letting the import go here allows sale.get()
        // to return, so the test fails with its message and does not hang.
        if (!soldMeanwhile) {
            import->Release();
        }
        EXPECT_EQ(sale.get(), Outcome::success);
        EXPECT_EQ(import->Wait(0), -1) << "the import ended before the purchases; they prove nothing";
        // Started while the import is still held and on another thread: called directly, it would
        // wait for an import that the next line has yet to release. If the thread starts late, it
        // meets the new catalogue all the same.
        auto outcome = std::async(std::launch::async, [&] { return store.PurchaseLesson(1, raced, 1800000000); });
        import->Release();
        EXPECT_EQ(import->Wait(), 0) << import->Err();
        EXPECT_EQ(outcome.get(), c.outcome);

        const auto check = f.Run({"check"});
        EXPECT_EQ(check.status, 0) << check.out << check.err;
    }
}

// Covers wrong command lines first, then a database that does not exist, for an export and for an
// import, and last an export into a file.
TEST(CatalogueCommand, CommandLineFaultsAreRefusedWithTheirReason)
{
    OperatorFixture f(Backend::sqlite);
    struct Case {
        std::vector<std::string> arguments;
        // 2 stands for a command line that is wrong in itself, 1 for a proper one that could not
        // be carried out.
        int status;
        const char* error;
    };
    const std::vector<Case> cases = {
        {{"catalogue", "import"}, 2, "needs one FILE"},
        {{"catalogue", "import", "a.json", "--everything"}, 2, "unknown option: --everything"},
        {{"catalogue", "import", (f.folder / "missing.json").string()}, 1, "cannot read"},
        {{"catalogue", "export", "a", "b"}, 2, "takes at most one FILE"},
        {{"catalogue", "publish"}, 2, "unknown subcommand"},
    };
    for (const auto& c : cases) {
        const auto ran = f.Run(c.arguments);
        EXPECT_EQ(ran.status, c.status) << c.arguments.back();
        EXPECT_NE(ran.err.find(c.error), std::string::npos) << ran.err;
    }
    const auto noDatabase = Command({"catalogue", "export", "--db", (f.folder / "nothing.db").string()}, f.folder);
    auto& command = const_cast<Command&>(noDatabase);
    EXPECT_EQ(command.Wait(), 1);
    EXPECT_NE(command.Err().find("no database at"), std::string::npos);
    // Opening an SQLite path can create an empty database there; a refused export must not leave
    // one behind.
    EXPECT_FALSE(std::filesystem::exists(f.folder / "nothing.db"));

    // An import starts a new database with its catalogue alone: no demo seed joins it later.
    const auto fresh = (f.folder / "new.db").string();
    const std::string demo = f.Export();
    ordered one = ordered::parse(demo);
    // Keeps one topic and one course. The course's topic has to be the one kept, or the import
    // would refuse the file for an unknown topic.
    one["topics"] = ordered::array({one["topics"][0]});
    one["courses"] = ordered::array({one["courses"][0]});
    const auto small = f.Write("one.json", Dump(one));
    auto created = Command({"catalogue", "import", small.string(), "--db", fresh}, f.folder);
    ASSERT_EQ(created.Wait(), 0) << created.Err();
    {
        Database database(fresh);
        // A result that tests as false means the database was opened. The block around it closes
        // the database again before the next command uses the file.
        ASSERT_FALSE(database.Open());
        auto connection = database.Acquire();
        auto counts = connection->Prepare("SELECT (SELECT COUNT(*) FROM courses), (SELECT COUNT(*) FROM users)");
        ASSERT_TRUE(counts.Step());
        EXPECT_EQ(counts.Int(0), 1);
        // The demo seed would bring users along, so none at all shows that it was not added,
        // neither by the import nor by this opening.
        EXPECT_EQ(counts.Int(1), 0);
    }
    auto exported = Command({"catalogue", "export", "--db", fresh}, f.folder);
    ASSERT_EQ(exported.Wait(), 0);
    EXPECT_EQ(exported.Out(), Dump(one));

    // An export to a file writes the same text as to standard output.
    const auto out = f.folder / "exported.json";
    ASSERT_EQ(f.Run({"catalogue", "export", out.string()}).status, 0);
    // Binary mode hands the bytes over as they are, so line ends count in the comparison.
    std::ifstream in(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), f.Export());
}

} // namespace

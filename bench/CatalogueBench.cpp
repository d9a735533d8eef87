// A reply of 10,000 courses: parsing the JSON alone, turning the parsed reply into
// records, and showing the records as pooled course items (the pictures are queued on
// a client that never answers, so only the asking is measured).

#include <benchmark/benchmark.h>

#include "bench/support/BenchMain.h"

#include <memory>
#include <string>

#include "app/catalogue/CourseItemController.h"
#include "app/catalogue/CoursesManager.h"
#include "app/catalogue/ImageLoader.h"
#include "app/catalogue/RecordReader.h"
#include "app/core/AppServices.h"
#include "engine/Engine.h"
#include "engine/ItemPool.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextureImage.h"
#include "platform/http/HttpClient.h"
#include "platform/json/JsonReader.h"
#include "platform/system/Log.h"

namespace {

constexpr int courseCount = 10000;

// Builds the reply text with `count` courses under "data". Ids start at 1, topic ids cycle through
// "1" to "12" as strings, and prices come both as numbers and as strings, so the conversion meets
// both forms.
std::string CoursesReply(int count) {
    nlohmann::json data = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        data.push_back({
            {"id", i + 1},
            {"name", "دورة البرمجة بلغة بايثون للمبتدئين " + std::to_string(i)},
            {"topic_id", std::to_string(i % 12 + 1)},
            {"image", "http://127.0.0.1:8080/pictures/course-" + std::to_string(i) + ".jpg"},
            {"description", "في هذه الدورة تتعلم أساسيات البرمجة خطوة بخطوة مع أمثلة عملية وتمارين بعد كل درس."},
            {"exam_price", 50 + i % 7},
            {"certificate_price", "120"},
            {"exam_certificat_price", 150},
            {"created_at", "2024-01-01 10:00:00"},
        });
    }
    // The inner braces hold a string and a value, which the library reads as a key and its member,
    // so this is an object and not an array.
    return nlohmann::json{{"data", data}}.dump();
}

// Built on the first call and kept, so every benchmark works on the same text.
const std::string& Reply() {
    static const std::string reply = CoursesReply(courseCount);
    return reply;
}

// Called after the timed loop, when the iteration count is final.
void PerCourse(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * courseCount);
    // The rate flag multiplies the count by the iterations and divides by the time; the invert
    // flag turns that into seconds per course. An iteration of 20 ms shows as 2 microseconds.
    state.counters["per_course"] =
        benchmark::Counter(courseCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["reply_bytes"] = static_cast<double>(Reply().size());
}

void BM_ParseOnly(benchmark::State& state) {
    for (auto _ : state) {
        auto parsed = ParseJsonObject(Reply());
        benchmark::DoNotOptimize(parsed);
    }
    PerCourse(state);
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

// The conversion alone, from the parsed reply.
void BM_ConvertOnly(benchmark::State& state) {
    // Parsed once outside the loop, so only the conversion is timed.
    const auto parsed = ParseJsonObject(Reply());
    for (auto _ : state) {
        auto read = ReadRecordList<Course>(*parsed);
        // A failed conversion would be quick and look like a good result, so it is reported as an
        // error instead.
        if (!read.Converted()) state.SkipWithError(read.error.c_str());
        benchmark::DoNotOptimize(read);
    }
    PerCourse(state);
}
BENCHMARK(BM_ConvertOnly)->Unit(benchmark::kMillisecond);

void BM_ParseAndConvert(benchmark::State& state) {
    for (auto _ : state) {
        // Starts from the text, so each iteration pays for the parse as well as the conversion.
        auto read = ReadRecordList<Course>(std::string_view(Reply()));
        benchmark::DoNotOptimize(read);
    }
    PerCourse(state);
}
BENCHMARK(BM_ParseAndConvert)->Unit(benchmark::kMillisecond);

// Holds every request and never answers: the picture queue just grows.
class SilentHttpClient final : public IHttpClient {
public:
    struct Handle final : HttpRequestHandle {
        void Cancel() override {}
    };
    // The completion is dropped without being called, so no picture ever arrives and the measured
    // work has no network or decoding in it. The caller still gets a handle it can cancel.
    std::shared_ptr<HttpRequestHandle> Send(HttpRequest, HttpCompletion) override {
        ++sent;
        return std::make_shared<Handle>();
    }
    void DeliverCompletions() override {}
    // Nothing finishes here, so every request ever sent still counts as in flight.
    std::size_t InFlight() const override { return sent; }
    std::size_t sent = 0;
};

// The pool's template for one course row. The controller holds plain pointers to the name, picture
// and spinner, which live in the same item's tree.
void BuildCourseItem(SceneObject& item) {
    item.AddComponent<Image>();
    SceneObject& frame = item.CreateChild("CourseImageFrame");
    auto& picture = frame.CreateChild("CourseImage").AddComponent<TextureImage>();
    SceneObject& spinner = frame.CreateChild("CourseImageSpinner");
    spinner.SetTag("Spinner");
    spinner.AddComponent<Image>().SetSprite("spinner");
    auto& name = item.CreateChild("CourseName").AddComponent<Text>();
    name.SetRightToLeft(true);
    auto& controller = item.AddComponent<CourseItemController>();
    controller.courseName = &name;
    controller.courseImage = &picture;
    controller.imageSpinner = &spinner;
}

// The scene both list benchmarks run in: a pool, a list object and a manager already holding the
// records, with logging silenced for as long as the scene lives.
struct ListScene {
    ListScene() {
        SetLogSink([](LogLevel, std::string_view) {});
        Scene& scene = engine.GetScene();
        scene.CreateObject("Services").AddComponent<AppServices>().http = &http;
        pool = &scene.CreateObject("ItemPool").AddComponent<ItemPool>();
        pool->RegisterTemplate("CourseItem", BuildCourseItem);
        list = &scene.CreateObject("CoursesList");
        courses = &scene.CreateObject("CoursesManager").AddComponent<CoursesManager>();
        courses->coursesListUI = list;
        courses->itemPool = pool;
        // Runs a first frame before the records go in, so first-frame work stays out of the timed
        // loops.
        engine.RunFrame(1.0 / 60);
        auto read = ReadRecordList<Course>(std::string_view(Reply()));
        courses->courses = std::move(read.records);
    }
    ~ListScene() { SetLogSink({}); }

    // What a screen change does to the list and the picture queue.
    void Clear() {
        // Both halves are needed: without the second, picture requests of earlier rounds would
        // pile up in the loader's queue from one iteration to the next.
        pool->GiveBackAll();
        ImageLoader::Instance().ClearQueue();
    }

    // Declared before the engine and therefore destroyed after it, because the services component
    // in the engine's scene points to this client.
    SilentHttpClient http;
    Engine engine;
    ItemPool* pool = nullptr;
    SceneObject* list = nullptr;
    CoursesManager* courses = nullptr;
};

// Showing 10,000 records with items already in the pool (the usual case after the
// first list), then giving them back as a screen change does.
void BM_ShowPooledItems(benchmark::State& state) {
    ListScene scene;
    // An untimed first round fills the pool, so the loop measures reuse and not the building of
    // items.
    scene.courses->DisplayCourses();
    scene.Clear();
    for (auto _ : state) {
        scene.courses->DisplayCourses();
        state.PauseTiming();
        scene.Clear();
        state.ResumeTiming();
    }
    // Lets the reader check the reuse: compare it with the 10,000 items shown per round.
    state.counters["items_made"] = static_cast<double>(scene.pool->CreatedCount());
    PerCourse(state);
}
BENCHMARK(BM_ShowPooledItems)->Unit(benchmark::kMillisecond);

// Giving 10,000 shown items back to the pool.
void BM_GiveBackPooledItems(benchmark::State& state) {
    ListScene scene;
    for (auto _ : state) {
        state.PauseTiming();
        scene.courses->DisplayCourses();
        state.ResumeTiming();
        // The timed part covers emptying the picture queue as well as returning the items.
        scene.Clear();
    }
    PerCourse(state);
}
BENCHMARK(BM_GiveBackPooledItems)->Unit(benchmark::kMillisecond);

}  // namespace

COLLEGE_BENCHMARK_MAIN();

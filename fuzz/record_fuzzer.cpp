// Catalogue replies: every record kind read from any body, as a list and as
// one record; a conversion either succeeds or fails with a reason.

#include "app/catalogue/RecordReader.h"
#include "fuzz/FuzzCheck.h"

#include <string_view>

namespace {

template <typename Record>
void ReadAll(std::string_view body)
{
    auto list = ReadRecordList<Record>(body);
    FUZZ_CHECK(!list.Failed() || !list.error.empty());
    FUZZ_CHECK(list.Converted() || list.records.empty());
    const auto reply = nlohmann::json::parse(body, nullptr, false);
    // Read straight from the text or through a tree, a list comes out the same.
    const auto fromTree = reply.is_object() ? ReadRecordList<Record>(reply) : RecordList<Record>{RecordData::failed, {}, "-"};
    FUZZ_CHECK(list.data == fromTree.data);
    FUZZ_CHECK(list.records == fromTree.records);
    if (reply.is_object()) {
        auto one = ReadRecord<Record>(reply);
        FUZZ_CHECK(!one.Failed() || !one.error.empty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    ReadAll<Topic>(body);
    ReadAll<Course>(body);
    ReadAll<Lesson>(body);
    return 0;
}

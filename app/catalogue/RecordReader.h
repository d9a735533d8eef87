#pragma once
// Turns the "data" member of a catalogue reply into records. Every catalogue reply
// handler goes through here, so the keys and the value rules live in one place:
//
// * "data" missing: no records and no failure; the caller keeps what it had.
// * a list reply's "data" is an array of objects, one record each, in array order.
// * keys match the record's keys ignoring letter case; other members are ignored; a
//   missing key leaves the field empty (text) or 0 (integer).
// * a text field takes a string, or a number as its decimal text (null leaves it empty).
// * an integer field takes a 32-bit integer or a string holding one.
// * any other value fails the whole conversion.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "app/catalogue/Course.h"
#include "app/catalogue/Lesson.h"
#include "app/catalogue/Topic.h"

enum class RecordData { converted, absent, failed };

template <typename Record>
struct RecordList {
    RecordData data = RecordData::absent;
    std::vector<Record> records;
    std::string error;  // why the conversion failed, for the log

    bool Failed() const { return data == RecordData::failed; }
    bool Converted() const { return data == RecordData::converted; }
};

template <typename Record>
struct RecordRead {
    RecordData data = RecordData::absent;
    Record record;
    std::string error;

    bool Failed() const { return data == RecordData::failed; }
    bool Converted() const { return data == RecordData::converted; }
};

// From a reply already read as a JSON object.
template <typename Record>
RecordList<Record> ReadRecordList(const nlohmann::json& reply);
// From the reply body: a body that is no JSON object fails.
template <typename Record>
RecordList<Record> ReadRecordList(std::string_view body);

// A reply whose "data" is one object (the course of the course screen).
template <typename Record>
RecordRead<Record> ReadRecord(const nlohmann::json& reply);

// One object into one record, by the rules above.
template <typename Record>
bool ConvertRecord(const nlohmann::json& object, Record& record, std::string* error);

extern template RecordList<Topic> ReadRecordList<Topic>(const nlohmann::json&);
extern template RecordList<Course> ReadRecordList<Course>(const nlohmann::json&);
extern template RecordList<Lesson> ReadRecordList<Lesson>(const nlohmann::json&);
extern template RecordList<Topic> ReadRecordList<Topic>(std::string_view);
extern template RecordList<Course> ReadRecordList<Course>(std::string_view);
extern template RecordList<Lesson> ReadRecordList<Lesson>(std::string_view);
extern template RecordRead<Topic> ReadRecord<Topic>(const nlohmann::json&);
extern template RecordRead<Course> ReadRecord<Course>(const nlohmann::json&);
extern template RecordRead<Lesson> ReadRecord<Lesson>(const nlohmann::json&);
extern template bool ConvertRecord<Topic>(const nlohmann::json&, Topic&, std::string*);
extern template bool ConvertRecord<Course>(const nlohmann::json&, Course&, std::string*);
extern template bool ConvertRecord<Lesson>(const nlohmann::json&, Lesson&, std::string*);

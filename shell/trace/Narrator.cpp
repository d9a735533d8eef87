/*
 * Turns trace records into short readable lines grouped by script step, followed by a summary of
 * the scene. Observe queues copies of records under a mutex; EndStep takes the whole queue, prints
 * a line for a record through Describe or adds it to the picture counts, then prints the summary
 * if it differs from the last one. The mutex guards the queue alone, not the output or the last
 * summary, so BeginStep and EndStep must not run at the same time as each other.
 */
#include "shell/trace/Narrator.h"

#include "app/core/UIManager.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/ui/Text.h"
#include "shell/headless/ScriptCommand.h"

namespace {

// Strings come back without quotes and other values as JSON text, so a status of 200 gives "200".
// A missing member, a null and an empty string all give an empty result; a caller that must tell
// them apart has to look at the record itself.
std::string Field(const nlohmann::json& fields, const char* key) {
    auto it = fields.find(key);
    if (it == fields.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

// "/api/college/topics" for "http://127.0.0.1:8080/api/college/topics"; other hosts whole.
std::string ShortAddress(const std::string& url) {
    std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    // The search starts behind "://", or the scheme's own slashes would be taken for the start of
    // the path.
    std::size_t path = url.find('/', scheme + 3);
    std::string host = url.substr(scheme + 3, path == std::string::npos ? std::string::npos : path - scheme - 3);
    // An address that ends with its host gets "/" as its path, so the line never ends in nothing.
    std::string rest = path == std::string::npos ? "/" : url.substr(path);
    return (url.compare(0, 8, "https://") == 0 ? "https://" + host : std::string()) + rest;
}

// Searching backwards from position 0 can match only at the start, which makes this a prefix test.
// A record without a content type is no picture.
bool IsPicture(const nlohmann::json& fields) {
    std::string type = Field(fields, "contentType");
    return type.rfind("image/", 0) == 0;
}

}  // namespace

// A kind without a branch here falls through to the empty string, and EndStep then prints nothing
// for it. The calls to value() need an object whose member, if present, is a real boolean:
// nlohmann's value() throws on another type, even on null.
std::string Narrator::Describe(std::string_view kind, const nlohmann::json& fields) {
    if (kind == "request") {
        std::string line = "→ " + Field(fields, "method") + " " + ShortAddress(Field(fields, "url"));
        if (auto form = fields.find("form"); form != fields.end() && form->is_array() && !form->empty()) {
            std::string parts;
            for (const auto& f : *form) {
                std::string name = Field(f, "name"), value = Field(f, "value");
                // A redacted field is listed by name alone: "did" with "[redacted]" and "page"
                // with "2" give "did, page=2".
                parts += (parts.empty() ? "" : ", ") + (value == "[redacted]" ? name : name + "=" + value);
            }
            line += " (" + parts + (Field(fields, "encoding") == "multipart" ? "; multipart" : "") + ")";
        }
        return line;
    }
    if (kind == "reply") {
        if (fields.value("failed", false)) return "← no reply: " + ShortAddress(Field(fields, "url"));
        return "← " + Field(fields, "status") + " " + ShortAddress(Field(fields, "url")) + " (" + Field(fields, "bytes") + " bytes)";
    }
    if (kind == "toast") return "toast: " + Field(fields, "text");
    if (kind == "screen") {
        // The name may sit in either of two members: "screen" is preferred, and "name" is what
        // SceneWatcher writes. The asked screen is added only where it differs, as in "screen: A
        // (asked for B)".
        std::string screen = fields.contains("screen") ? Field(fields, "screen") : Field(fields, "name");
        std::string asked = Field(fields, "asked");
        return "screen: " + screen + (!asked.empty() && asked != screen ? " (asked for " + asked + ")" : "");
    }
    if (kind == "panel") return std::string("panel ") + Field(fields, "name") + (fields.value("shown", false) ? " opened" : " closed");
    if (kind == "service_call") return "service: " + Field(fields, "service") + "." + Field(fields, "call");
    if (kind == "open_url") return "open address: " + Field(fields, "url");
    if (kind == "share") return "share: " + Field(fields, "text");
    // Any clipboard operation other than "set" gives an empty line and so stays out of the
    // account.
    if (kind == "clipboard") return Field(fields, "op") == "set" ? "clipboard: " + Field(fields, "text") : std::string();
    if (kind == "orientation") return "orientation: " + Field(fields, "orientation");
    if (kind == "quit") return "quit";
    if (kind == "video") {
        std::string line = "video: " + Field(fields, "event") + ", " + Field(fields, "state") + " at " + Field(fields, "position") + " s";
        if (fields.contains("duration")) line += " of " + Field(fields, "duration") + " s";
        if (fields.contains("failure")) line += " (" + Field(fields, "failure") + ")";
        return line;
    }
    // Push messages, dynamic links and stored settings.
    if (kind == "push") {
        if (Field(fields, "event") == "token") return "push: a new token arrived";
        const auto title = fields.find("title");
        // The title is tested for being a string, not just for being there, since a null title
        // also means a message without a notification.
        return "push: a message" + (title != fields.end() && title->is_string() ? " titled \"" + title->get<std::string>() + "\"" : std::string(" without a notification"));
    }
    if (kind == "dynamic_link") {
        // "opened" decides first: a record that has it is reported as a foreign link, whatever its
        // "url" holds.
        if (fields.contains("opened")) return "dynamic link not of this app: " + Field(fields, "opened");
        const auto url = fields.find("url");
        return "dynamic link: " + (url != fields.end() && url->is_string() ? url->get<std::string>() : std::string("(no deep link)"));
    }
    if (kind == "setting")
        return "setting " + Field(fields, "key") + (fields.contains("value") ? " = \"" + Field(fields, "value") + "\"" : std::string(" stored"));
    return {};
}

void Narrator::Observe(std::string_view kind, const nlohmann::json& fields) {
    std::lock_guard lock(mutex);
    // The record is copied because it waits here until the next EndStep, while the caller's
    // reference is only good during this call.
    entries.push_back({std::string(kind), fields});
}

void Narrator::BeginStep(const ScriptCommand& command) {
    if (command.op == ScriptOp::echo) return;
    out << "[" << command.line << "] " << command.source << "\n";
}

void Narrator::EndStep(const Scene& scene, const std::string& screenName) {
    std::vector<Entry> taken;
    {
        // Swapping empties the queue in one short step, so recording threads don't wait for the
        // printing below. Records that arrive during the printing belong to the next step.
        std::lock_guard lock(mutex);
        taken.swap(entries);
    }
    int pictureRequests = 0, pictures = 0, pictureFailures = 0;
    for (const auto& e : taken) {
        // Picture downloads are counted, not listed: a home screen asks for dozens.
        std::string url = Field(e.fields, "url");
        bool media = url.find("/media/") != std::string::npos;
        // Only GET requests are counted; an upload to a media address still gets its own line.
        if (e.kind == "request" && media && Field(e.fields, "method") == "GET") {
            ++pictureRequests;
            continue;
        }
        if (e.kind == "reply" && (IsPicture(e.fields) || media)) {
            // A media address that answers with something other than an image, such as an error
            // page, counts as a failure even though a reply came.
            if (e.fields.value("failed", false) || !IsPicture(e.fields))
                ++pictureFailures;
            else
                ++pictures;
            continue;
        }
        std::string line = Describe(e.kind, e.fields);
        if (!line.empty()) out << "    " << line << "\n";
    }
    if (pictureRequests || pictures || pictureFailures) {
        out << "    pictures: " << pictures << " downloaded";
        if (pictureFailures) out << ", " << pictureFailures << " failed";
        // Five requests, three pictures and one failure leave "1 pending". Replies to an earlier
        // step's requests are counted here too, so they can outnumber this step's requests; the
        // comparison keeps a negative number from being printed.
        if (pictureRequests > pictures + pictureFailures) out << ", " << pictureRequests - pictures - pictureFailures << " pending";
        out << "\n";
    }

    // What the screen holds now, when it changed.
    std::string summary = "    now on \"" + screenName + "\"";
    if (SceneObject* title = scene.Find("HeaderTitle")) {
        if (auto* text = title->GetComponent<::Text>()) summary += ", header \"" + text->GetText() + "\"";
    }
    if (UIManager* ui = UIManager::LiveInstance()) {
        if (SceneObject* button = ui->currentActiveNavButton.Get()) summary += ", highlighted " + button->Name();
    }
    summary += scene.Find("Loader") ? ", loader shown" : ", loader hidden";
    summary += "\n";
    for (const auto& list : watched) {
        SceneObject* object = scene.Find(list.listName);
        if (!object) continue;
        std::vector<std::string> names;
        for (SceneObject* child : object->Children()) {
            if (!child->ActiveInHierarchy()) continue;
            // Without a label name the child itself is asked for its text. If no text component is
            // found, the child's object name stands in, so that each active child counts as an
            // item.
            SceneObject* label = list.itemLabel.empty() ? child : child->FindDescendant(list.itemLabel);
            auto* text = label ? label->GetComponent<::Text>() : nullptr;
            names.push_back(text ? text->GetText() : child->Name());
        }
        if (names.empty()) continue;
        summary += "    " + list.title + " (" + std::to_string(names.size()) + "): ";
        // Only the first four names are written, but the count covers all: six items give "(6): a,
        // b, c, d, …".
        for (std::size_t i = 0; i < names.size() && i < 4; ++i) summary += (i ? ", " : "") + names[i];
        if (names.size() > 4) summary += ", …";
        summary += "\n";
    }
    // The summary is compared and printed as a whole. A change beyond the fourth item of a list
    // shows only if it alters the count.
    if (summary != lastSummary) {
        out << summary;
        lastSummary = summary;
    }
    out.flush();
}

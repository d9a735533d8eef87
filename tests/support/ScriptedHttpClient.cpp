/*
 * Plays the HTTP client in tests: requests are recorded instead of sent, and the test decides the
 * answers. Record() gives each request an index in send order, shared by `requests` and `entries`.
 * Answer(), which Respond(), Fail() and the automatic rules lead to, only queues the result in
 * `answered`; completions run in DeliverCompletions(). A request that SendAfter() puts in `held`
 * has no index until Release() records it, once the one before it is answered or cancelled.
 */
#include "tests/support/ScriptedHttpClient.h"

#include "platform/http/Url.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

// One request from send to delivery. `answered` means a result is queued, `delivered` that its
// completion has been taken out to run. A cancelled entry gets no callback from a later delivery.
struct ScriptedHttpClient::Entry {
    HttpRequest request; // kept here so completions see a stable request
    HttpCompletion done;
    ScriptedHttpClient* client = nullptr;
    bool answered = false;
    bool cancelled = false;
    bool delivered = false;
    // Held until `previous` is answered or cancelled.
    std::weak_ptr<Entry> previous;
    bool isHeld = false;
    HttpStarted started;
};

namespace {

// Holds the entry weakly, so a handle kept by the code under test does not keep a request alive,
// and Cancel() does nothing once the entry is gone.
class ScriptedHandle final : public HttpRequestHandle {
public:
    explicit ScriptedHandle(std::weak_ptr<ScriptedHttpClient::Entry> entry)
        : entry(std::move(entry))
    {
    }
    void Cancel() override;
    std::shared_ptr<ScriptedHttpClient::Entry> Target() const { return entry.lock(); }

private:
    std::weak_ptr<ScriptedHttpClient::Entry> entry;
};

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because this form of std::equal would read past the end of a
    // shorter `b`.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Splits at & and then at the first = of each piece: "a=1&b" gives a with "1" and b with empty
// text, and "x=1=2" gives x with "1=2".
std::vector<FormField> ParseUrlEncoded(std::string_view body)
{
    std::vector<FormField> fields;
    if (body.empty())
        return fields;
    std::size_t start = 0;
    for (;;) {
        const auto end = body.find('&', start);
        const std::string_view pair = body.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const auto equals = pair.find('=');
        fields.push_back({ PercentDecode(pair.substr(0, equals), true),
            equals == std::string_view::npos ? std::string() : PercentDecode(pair.substr(equals + 1), true) });
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return fields;
}

// The boundary runs from "boundary=" to the end of the header, so it has to be the last parameter
// and unquoted. Parsing stops at the closing "--" or at the first part that is cut short, keeping
// the fields read so far.
std::vector<FormField> ParseMultipart(std::string_view contentType, std::string_view body)
{
    std::vector<FormField> fields;
    const auto key = contentType.find("boundary=");
    if (key == std::string_view::npos)
        return fields;
    const std::string delimiter = "--" + std::string(contentType.substr(key + 9));
    std::size_t position = body.find(delimiter);
    while (position != std::string_view::npos) {
        position += delimiter.size();
        if (body.substr(position, 2) == "--")
            break;
        position += 2; // CRLF
        const auto headersEnd = body.find("\r\n\r\n", position);
        if (headersEnd == std::string_view::npos)
            break;
        const std::string_view headers = body.substr(position, headersEnd - position);
        // The line break before the delimiter belongs to the delimiter and not to the value. With
        // boundary X, the text "1\r\n--X" after the blank line gives the value "1".
        const auto next = body.find("\r\n" + delimiter, headersEnd + 4);
        if (next == std::string_view::npos)
            break;
        FormField field;
        if (const auto name = headers.find("name=\""); name != std::string_view::npos) {
            const auto close = headers.find('"', name + 6);
            field.name = std::string(headers.substr(name + 6, close - (name + 6)));
        }
        field.value = std::string(body.substr(headersEnd + 4, next - (headersEnd + 4)));
        fields.push_back(std::move(field));
        // Skips that line break, so `position` is again at the start of a delimiter as the loop
        // expects.
        position = next + 2;
    }
    return fields;
}

HttpResponse MakeResponse(long status, std::string body, HttpHeaders headers)
{
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.headers = std::move(headers);
    return response;
}

} // namespace

// The mark keeps an answer that is already queued from being delivered. A request that was sent
// and is still unanswered also lets go the requests held behind it.
void ScriptedHandle::Cancel()
{
    auto target = entry.lock();
    if (!target || target->cancelled)
        return;
    target->cancelled = true;
    target->started = nullptr;
    if (target->isHeld)
        return; // dropped unsent
    if (!target->answered && target->client)
        target->client->Release(*target);
}

ScriptedHttpClient::ScriptedHttpClient() = default;
ScriptedHttpClient::~ScriptedHttpClient() = default;

std::shared_ptr<HttpRequestHandle> ScriptedHttpClient::Send(HttpRequest request, HttpCompletion done)
{
    auto entry = std::make_shared<Entry>();
    entry->request = std::move(request);
    entry->done = std::move(done);
    entry->client = this;
    Record(entry);
    return std::make_shared<ScriptedHandle>(entry);
}

// Rules for automatic answers are tried from the newest, so a later AutoRespond() or AutoFail()
// overrides an earlier one that matches the same address.
void ScriptedHttpClient::Record(const std::shared_ptr<Entry>& entry)
{
    requests.push_back(entry->request);
    entries.push_back(entry);
    for (auto it = autoAnswers.rbegin(); it != autoAnswers.rend(); ++it) {
        if (entry->request.url.find(it->urlSubstring) != std::string::npos) {
            Answer(entries.size() - 1, it->response);
            break;
        }
    }
}

std::shared_ptr<HttpRequestHandle> ScriptedHttpClient::SendAfter(const HttpRequestHandle& previous, HttpRequest request,
                                                                 HttpCompletion done, HttpStarted started)
{
    auto entry = std::make_shared<Entry>();
    entry->request = std::move(request);
    entry->done = std::move(done);
    entry->client = this;
    const auto* handle = dynamic_cast<const ScriptedHandle*>(&previous);
    std::shared_ptr<Entry> before = handle ? handle->Target() : nullptr;
    // Only an open request of this client can hold another back. Behind a foreign handle, an
    // expired entry, or one answered but not yet delivered, the request is recorded at once and
    // `started` runs inside this call.
    if (before && before->client == this && !before->cancelled && !before->answered) {
        entry->previous = before;
        entry->isHeld = true;
        entry->started = std::move(started);
        held.push_back(entry);
    } else {
        Record(entry);
        if (started)
            started(entry->request);
    }
    return std::make_shared<ScriptedHandle>(entry);
}

// Takes the waiting requests out of `held` before recording them, since an automatic answer in
// Record() calls Release() again and changes `held`. Cancelled ones are dropped here.
void ScriptedHttpClient::Release(const Entry& entry)
{
    std::vector<std::shared_ptr<Entry>> released;
    std::erase_if(held, [&](const std::shared_ptr<Entry>& waiting) {
        if (waiting->previous.lock().get() != &entry)
            return false;
        if (!waiting->cancelled)
            released.push_back(waiting);
        return true;
    });
    for (const auto& waiting : released) {
        waiting->isHeld = false;
        // Queued before Record(), which may queue an automatic answer, so that the started notice
        // comes ahead of the completion.
        answered.push_back({ waiting, std::nullopt, true });
        Record(waiting);
    }
}

void ScriptedHttpClient::DeliverCompletions()
{
    // Answers queued by completions run at the next delivery, as with the real client.
    auto batch = std::move(answered);
    answered.clear();
    for (auto& [entry, response, started] : batch) {
        // Checked at each turn, because an earlier callback of the same batch may have cancelled
        // this request.
        if (entry->cancelled || entry->delivered)
            continue;
        if (started) {
            if (HttpStarted notice = std::move(entry->started))
                notice(entry->request);
            continue;
        }
        entry->delivered = true;
        HttpCompletion done = std::move(entry->done);
        if (done)
            done(entry->request, response ? &*response : nullptr);
    }
}

// Counts requests whose completion is still to run. Held ones are not in `entries` until released,
// so nothing counts twice.
std::size_t ScriptedHttpClient::InFlight() const
{
    return Held() + static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [](const auto& entry) { return !entry->cancelled && !entry->delivered; }));
}

std::size_t ScriptedHttpClient::Held() const
{
    return static_cast<std::size_t>(std::count_if(held.begin(), held.end(), [](const auto& entry) { return !entry->cancelled; }));
}

// Includes answered and cancelled requests, but not held ones, which have not been sent.
std::size_t ScriptedHttpClient::Count(std::string_view urlSubstring) const
{
    return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), [&](const HttpRequest& request) {
        return request.url.find(urlSubstring) != std::string::npos;
    }));
}

const HttpRequest& ScriptedHttpClient::Last() const
{
    static const HttpRequest none;
    if (requests.empty()) {
        // Fails the test without ending it, so the caller still needs a reference; the static
        // empty request gives one that stays valid.
        ADD_FAILURE() << "no request was sent";
        return none;
    }
    return requests.back();
}

const HttpRequest* ScriptedHttpClient::Find(std::string_view urlSubstring) const
{
    for (const auto& request : requests) {
        if (request.url.find(urlSubstring) != std::string::npos)
            return &request;
    }
    return nullptr;
}

const HttpRequest* ScriptedHttpClient::FindLast(std::string_view urlSubstring) const
{
    for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
        if (it->url.find(urlSubstring) != std::string::npos)
            return &*it;
    }
    return nullptr;
}

// Finds the oldest open request, so repeated Respond() calls with the same text answer matching
// requests in the order they were sent.
std::optional<std::size_t> ScriptedHttpClient::FindUnanswered(std::string_view urlSubstring) const
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = *entries[i];
        if (!entry.answered && !entry.cancelled && entry.request.url.find(urlSubstring) != std::string::npos)
            return i;
    }
    return std::nullopt;
}

std::size_t ScriptedHttpClient::Unanswered() const
{
    return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [](const auto& entry) { return !entry->answered && !entry->cancelled; }));
}

bool ScriptedHttpClient::WasCancelled(std::size_t index) const
{
    return index < entries.size() && entries[index]->cancelled;
}

// A request takes one answer; an index out of range, or a request already answered or cancelled,
// gives false. Requests held behind it are recorded now, before its completion is delivered.
bool ScriptedHttpClient::Answer(std::size_t index, std::optional<HttpResponse> response)
{
    if (index >= entries.size())
        return false;
    auto& entry = entries[index];
    if (entry->answered || entry->cancelled)
        return false;
    entry->answered = true;
    answered.push_back({ entry, std::move(response), false });
    Release(*entry);
    return true;
}

bool ScriptedHttpClient::Respond(std::size_t index, long status, std::string body, HttpHeaders headers)
{
    return Answer(index, MakeResponse(status, std::move(body), std::move(headers)));
}

bool ScriptedHttpClient::Respond(std::string_view urlSubstring, long status, std::string body, HttpHeaders headers)
{
    const auto index = FindUnanswered(urlSubstring);
    return index && Respond(*index, status, std::move(body), std::move(headers));
}

// The empty optional means a failed request; its completion receives a null response pointer.
bool ScriptedHttpClient::Fail(std::size_t index)
{
    return Answer(index, std::nullopt);
}

bool ScriptedHttpClient::Fail(std::string_view urlSubstring)
{
    const auto index = FindUnanswered(urlSubstring);
    return index && Fail(*index);
}

bool ScriptedHttpClient::RespondNow(std::string_view urlSubstring, long status, std::string body)
{
    const bool ok = Respond(urlSubstring, status, std::move(body));
    // Delivers the whole queue, including answers and notices queued earlier, even when nothing
    // matched.
    DeliverCompletions();
    return ok;
}

bool ScriptedHttpClient::FailNow(std::string_view urlSubstring)
{
    const bool ok = Fail(urlSubstring);
    DeliverCompletions();
    return ok;
}

// Applies to requests recorded from now on, not to those already open. The answer still waits for
// DeliverCompletions().
void ScriptedHttpClient::AutoRespond(std::string urlSubstring, long status, std::string body)
{
    autoAnswers.push_back({ std::move(urlSubstring), MakeResponse(status, std::move(body), {}) });
}

void ScriptedHttpClient::AutoFail(std::string urlSubstring)
{
    autoAnswers.push_back({ std::move(urlSubstring), std::nullopt });
}

// Queued completions are dropped without running and indexes start from 0 again, while the
// automatic rules stay in force.
void ScriptedHttpClient::Clear()
{
    requests.clear();
    entries.clear();
    answered.clear();
    held.clear();
}

std::optional<std::string> ScriptedHttpClient::HeaderValue(const HttpRequest& request, std::string_view name)
{
    // The separate contentType field wins over a Content-Type entry in `headers`, which counts
    // only when the field is empty.
    if (EqualsIgnoringCase(name, "Content-Type") && !request.contentType.empty())
        return request.contentType;
    for (const auto& [key, value] : request.headers) {
        if (EqualsIgnoringCase(key, name))
            return value;
    }
    return std::nullopt;
}

std::vector<FormField> ScriptedHttpClient::FormFields(const HttpRequest& request)
{
    if (request.contentType.rfind("multipart/form-data", 0) == 0)
        return ParseMultipart(request.contentType, request.body);
    return ParseUrlEncoded(request.body);
}

// The first field of that name wins, and nullopt tells a missing field from an empty one.
std::optional<std::string> ScriptedHttpClient::FormValue(const HttpRequest& request, std::string_view name)
{
    for (auto& field : FormFields(request)) {
        if (field.name == name)
            return std::move(field.value);
    }
    return std::nullopt;
}

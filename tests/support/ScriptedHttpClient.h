#pragma once

// An HTTP client for unit tests: it records every request and the test answers
// them. Answers are queued and their completions run at the next
// DeliverCompletions, as replies of the real client would; cancelled requests
// are never delivered. Replies to requests asking for a decoded picture are
// decoded when answered, as the real client decodes them before delivery.
// A request sent after another (SendAfter) is held and joins Requests() only when
// that one is answered or cancelled, as the real client sends it from its worker.
//
//   http.Respond("/api/profile", 200, R"({"uid":"7"})");
//   engine.RunFrame();   // delivers

#include "platform/http/HttpClient.h"
#include "platform/http/WebForm.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ScriptedHttpClient final : public IHttpClient {
public:
    ScriptedHttpClient();
    ~ScriptedHttpClient() override;

    std::shared_ptr<HttpRequestHandle> Send(HttpRequest request, HttpCompletion done) override;
    std::shared_ptr<HttpRequestHandle> SendAfter(const HttpRequestHandle& previous, HttpRequest request, HttpCompletion done,
                                                 HttpStarted started) override;
    void DeliverCompletions() override;
    std::size_t InFlight() const override;

    // Every request sent, in order (answered, cancelled or not).
    const std::vector<HttpRequest>& Requests() const { return requests; }
    std::size_t Count() const { return requests.size(); }
    // Requests whose address contains the text.
    std::size_t Count(std::string_view urlSubstring) const;
    // The last request sent; fails the current test when there is none.
    const HttpRequest& Last() const;
    // First request whose address contains the text, or null.
    const HttpRequest* Find(std::string_view urlSubstring) const;
    const HttpRequest* FindLast(std::string_view urlSubstring) const;
    // Index into Requests() of the oldest request still waiting for an answer
    // whose address contains the text.
    std::optional<std::size_t> FindUnanswered(std::string_view urlSubstring) const;
    // Sent, neither answered nor cancelled (held requests are not sent yet).
    std::size_t Unanswered() const;
    // Held behind another request, not cancelled.
    std::size_t Held() const;
    bool WasCancelled(std::size_t index) const;

    // Queue an answer to request `index`, or to the oldest unanswered request
    // whose address contains the text. False when there is no such request
    // (already answered or cancelled).
    bool Respond(std::size_t index, long status, std::string body, HttpHeaders headers = {});
    bool Respond(std::string_view urlSubstring, long status, std::string body, HttpHeaders headers = {});
    // Queue a failed transfer (the completion gets no reply).
    bool Fail(std::size_t index);
    bool Fail(std::string_view urlSubstring);
    // Respond or fail, then deliver at once.
    bool RespondNow(std::string_view urlSubstring, long status, std::string body);
    bool FailNow(std::string_view urlSubstring);

    // Answers every later request whose address contains the text (queued at
    // send time, delivered at the next DeliverCompletions). Later rules win.
    void AutoRespond(std::string urlSubstring, long status, std::string body);
    void AutoFail(std::string urlSubstring);
    void ClearAutoResponses() { autoAnswers.clear(); }

    // Forgets every request sent and every queued answer; their completions never run.
    void Clear();

    // Decoding helpers for checks on what was sent.
    static std::optional<std::string> HeaderValue(const HttpRequest& request, std::string_view name);
    // Fields of a URL-encoded or multipart body, in order.
    static std::vector<FormField> FormFields(const HttpRequest& request);
    static std::optional<std::string> FormValue(const HttpRequest& request, std::string_view name);

    struct Entry;

    // Sends what waited for `entry`, which is no longer in flight.
    void Release(const Entry& entry);

private:
    bool Answer(std::size_t index, std::optional<HttpResponse> response);
    void Record(const std::shared_ptr<Entry>& entry);

    struct AutoAnswer {
        std::string urlSubstring;
        std::optional<HttpResponse> response;
    };

    std::vector<HttpRequest> requests;
    std::vector<std::shared_ptr<Entry>> entries;
    // Answers in order; an entry with no answer is a held request's start notice.
    struct Answered {
        std::shared_ptr<Entry> entry;
        std::optional<HttpResponse> response;
        bool started = false;
    };
    std::deque<Answered> answered;
    std::vector<std::shared_ptr<Entry>> held;
    std::vector<AutoAnswer> autoAnswers;
};

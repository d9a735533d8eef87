#include "platform/services/SimulatedDynamicLinks.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "platform/http/Url.h"
#include "platform/system/Trace.h"

namespace {

bool SameHost(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

SimulatedDynamicLinks::SimulatedDynamicLinks(std::string dynamicLinkDomain, ITrace* trace)
    : domain(std::move(dynamicLinkDomain)), trace(trace) {}

void SimulatedDynamicLinks::ReceiveDeepLink(std::optional<std::string> url) { pending.push_back({std::move(url)}); }

std::optional<ReceivedDynamicLink> SimulatedDynamicLinks::Resolve(std::string_view link, std::string_view domain,
                                                                  std::string* why) {
    auto refuse = [&](const char* reason) -> std::optional<ReceivedDynamicLink> {
        if (why) *why = reason;
        return std::nullopt;
    };
    const std::string scheme = UrlScheme(link);
    if ((scheme != "https" && scheme != "http") || !IsAbsoluteHttpUrl(link)) return refuse("not an http(s) address");
    std::string_view rest = link.substr(scheme.size() + 3);
    // The host runs to the first '/', '?' or '#', and a port stays part of it: "links.example:443"
    // does not match the domain "links.example".
    const std::size_t hostEnd = std::min(rest.find_first_of("/?#"), rest.size());
    if (domain.empty() || !SameHost(rest.substr(0, hostEnd), domain)) return refuse("not on the app's dynamic-link domain");
    rest.remove_prefix(hostEnd);
    // The fragment goes first, so a '?' behind the '#' is not taken for the start of the query.
    rest = rest.substr(0, std::min(rest.find('#'), rest.size()));
    const std::size_t question = rest.find('?');
    if (rest.substr(0, std::min(question, rest.size())).find_first_not_of('/') != std::string_view::npos)
        return refuse("a dynamic link has no path");
    ReceivedDynamicLink resolved;
    if (question == std::string_view::npos) return resolved;
    // The deep link stands unescaped in the address: its own "?" and "=" belong to it,
    // and it runs to the next "&" of the outer address.
    std::string_view query = rest.substr(question + 1);
    while (!query.empty()) {
        const std::size_t end = std::min(query.find('&'), query.size());
        std::string_view pair = query.substr(0, end);
        if (pair.substr(0, 5) == "link=") {
            resolved.url = std::string(pair.substr(5));
            break;
        }
        // The last pair has no '&' after it, so the step is capped at what is left.
        query.remove_prefix(std::min(end + 1, query.size()));
    }
    return resolved;
}

bool SimulatedDynamicLinks::OpenLink(std::string_view link, std::string* why) {
    std::optional<ReceivedDynamicLink> resolved = Resolve(link, domain, why);
    if (!resolved) {
        if (trace) trace->Record("dynamic_link", {{"opened", std::string(link)}, {"resolved", false}});
        return false;
    }
    pending.push_back(std::move(*resolved));
    return true;
}

void SimulatedDynamicLinks::DeliverCompletions() {
    if (dynamicLinkReceived.Count() == 0) return;
    // The count is fixed up front, so links queued by a handler wait for the next call. The
    // emptiness check covers a handler that calls DeliverCompletions itself and drains the queue.
    std::size_t count = pending.size();
    while (count-- > 0 && !pending.empty()) {
        ReceivedDynamicLink link = std::move(pending.front());
        pending.pop_front();
        if (trace) trace->Record("dynamic_link", {{"url", link.url ? nlohmann::json(*link.url) : nlohmann::json(nullptr)}});
        dynamicLinkReceived.Raise(*this, link);
    }
}

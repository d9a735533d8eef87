#pragma once

// Builds checked requests: an address that is no absolute http(s) address or a
// header that could split the request is refused with a reason, before anything
// is sent.

#include "platform/http/HttpClient.h"
#include "platform/http/WebForm.h"

#include <optional>
#include <string>

std::optional<HttpRequest> BuildGet(std::string url, HttpHeaders headers, std::string* error);

// The form's content type replaces any "Content-Type" header given here.
std::optional<HttpRequest> BuildPost(std::string url, HttpHeaders headers, const WebForm& form, std::string* error);

// Null when the header may be sent, else why not.
std::optional<std::string> CheckHeader(const std::string& name, const std::string& value);

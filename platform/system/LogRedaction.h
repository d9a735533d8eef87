#pragma once

// A last guard on log lines: whatever a caller let slip, e-mail addresses, phone-like
// numbers and bearer credentials never reach a log file or the journal.

#include <string>
#include <string_view>

// The text with every e-mail address as "(e-mail)", every run of 8 or more digits (an
// optional "+" and inner spaces or hyphens included) as "(number)", and as "(token)" the
// word after "Bearer ", a run of 32 or more hexadecimal digits (a session token) and a
// JSON Web Token ("eyJ" and what follows of it).
std::string RedactPersonalData(std::string_view text);

#pragma once

#include <string>

#include "Support/cpr/Types.h"

namespace cpr {

/// The outcome of one request. status_code is 0 when no HTTP answer came at all
/// (see error); otherwise text is the body and status_line the answer's first
/// line ("HTTP/1.1 200 OK"), without its line break (control characters in it
/// are turned into blanks).
struct Response
{
	long status_code = 0;
	std::string text;
	std::string status_line;
	Error error;
};

}  // namespace cpr

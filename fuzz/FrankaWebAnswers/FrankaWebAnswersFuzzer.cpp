// Feeds arbitrary bytes to the web client's handling of the robot's answers:
// an HTTP answer (header lines, an empty line, the body) taken in chunks by the
// bounded response collector, then the body read as one of the robot's JSON
// answers, and log lines made from it with secrets redacted. Nothing may throw
// or grow without bound; what is accepted as a session text or token must be a
// short single line, and a redacted line shows no secret.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Source/Franka/FrankaWebAnswers.h"
#include "Support/cpr/ResponseCollector.h"

using namespace Kestrova::Robotics;

namespace {

constexpr cpr::ResponseLimits limits{4096, 1024};

void require(bool condition)
{
	if (!condition)
		std::abort();
}

/// Collects the answer in chunks of the given size; the body, or none when cut off.
bool collect(const std::string& answer, std::size_t chunk, std::string& body)
{
	cpr::ResponseCollector collector(limits);
	const std::size_t headEnd = answer.find("\r\n\r\n");
	const std::size_t bodyStart = headEnd == std::string::npos ? answer.size() : headEnd + 4;
	std::size_t start = 0;
	bool taken = true;
	while (taken && start < bodyStart)
	{
		const std::size_t lineEnd = answer.find('\n', start);
		const std::size_t end = std::min(bodyStart, lineEnd == std::string::npos ? bodyStart : lineEnd + 1);
		taken = collector.addHeaderLine(answer.data() + start, end - start);
		start = end;
	}
	for (std::size_t at = bodyStart; taken && at < answer.size(); at += chunk)
		taken = collector.addBody(answer.data() + at, std::min(chunk, answer.size() - at));
	const cpr::Error error = collector.error();
	require(taken == !error);
	const std::string statusLine = collector.takeStatusLine();
	body = collector.takeBody();
	require(body.size() <= limits.bodyBytes && statusLine.size() <= limits.headerBytes);
	require(statusLine.find_first_of("\r\n") == std::string::npos);
	return taken;
}

/// A value, or a problem to name: never both, never neither.
template <typename T>
void checkRead(const FrankaWebAnswers::Read<T>& read)
{
	require(read.value.has_value() == read.problem.empty());
}

bool sharesAMarkerCharacter(const std::string& secret)
{
	return secret.find_first_of("<redacted>") != std::string::npos;
}

void checkRedaction(const std::string& text, const std::vector<std::string>& secrets)
{
	const std::string line = FrankaWebAnswers::redacted(text, secrets);
	require(line.size() <= FrankaWebAnswers::maxLoggedLength + 40);
	// What was cut is noted after the kept text (" ... (N bytes)"); only the kept text comes from the answer.
	const std::string kept = line.substr(0, FrankaWebAnswers::maxLoggedLength);
	for (const std::string& secret : secrets)
		if (!secret.empty() && !sharesAMarkerCharacter(secret))
			require(kept.find(secret) == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 2)
		return 0;
	const unsigned kind = data[0] % 7;
	const std::size_t chunk = data[1] % 64 + 1;
	const std::string answer(reinterpret_cast<const char*>(data) + 2, size - 2);
	std::string body;
	if (!collect(answer, chunk, body))
		return 0;

	std::vector<std::string> secrets{body.substr(0, chunk % 16)};
	switch (kind)
	{
		case 0:
		{
			const auto session = FrankaWebAnswers::sessionText(body);
			require(session.value.has_value() == session.problem.empty());
			if (session.value)
			{
				require(session.value->size() <= FrankaWebAnswers::maxSessionTextLength);
				require(FrankaWebAnswers::isSingleLineText(*session.value));
				secrets.push_back(*session.value);
			}
			break;
		}
		case 1:
		{
			const auto grant = FrankaWebAnswers::tokenGrant(body);
			require((grant.token && grant.id) == grant.problem.empty());
			if (grant.token)
			{
				require(!grant.token->empty() && grant.token->size() <= FrankaWebAnswers::maxTokenLength);
				require(FrankaWebAnswers::isSingleLineText(*grant.token));
				secrets.push_back(*grant.token);
			}
			break;
		}
		case 2: checkRead(FrankaWebAnswers::activeTokenId(body)); break;
		case 3: checkRead(FrankaWebAnswers::fciActive(body)); break;
		case 4: checkRead(FrankaWebAnswers::brakesLocked(body)); break;
		case 5: checkRead(FrankaWebAnswers::gripperHomed(body)); break;
		default: break;
	}
	checkRedaction(body, secrets);
	return 0;
}

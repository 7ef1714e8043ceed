#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "Host/Core/Log.h"
#include "Host/Core/StringUtils.h"
#include "Source/Tracking/GenericSocketInterface.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;

namespace {

// Names the broken invariant before aborting, so that a crash file explains itself.
#define REQUIRE(condition)                                                                                                       \
	do                                                                                                                           \
	{                                                                                                                            \
		if (!(condition))                                                                                                        \
		{                                                                                                                        \
			std::fprintf(stderr, "broken invariant: %s\n", #condition);                                                          \
			std::abort();                                                                                                        \
		}                                                                                                                        \
	} while (false)

/// What the peer does, read from the input: the payload in chunks of a given
/// size (1 to 256 bytes; 256 to 4096 in a flood), then either the end of the stream, silence, or the payload again and
/// again (a flood).
struct PeerScript
{
	enum class AfterPayload
	{
		Silence,
		EndOfStream,
		Flood
	};

	std::string separator;
	std::size_t chunkSize = 1;
	AfterPayload after = AfterPayload::Silence;
	std::string payload;
};

/// A stream that hands out the script's bytes as a socket would: each read takes
/// at most one chunk; a read with nothing to deliver waits until it is cancelled.
class ScriptedPeer
{
public:
	using executor_type = boost::asio::io_context::executor_type;

	ScriptedPeer(boost::asio::io_context& context, const PeerScript& script)
		: m_context(context)
		, m_script(script)
	{}

	executor_type get_executor() { return m_context.get_executor(); }

	template <typename MutableBuffers, typename Handler>
	void async_read_some(const MutableBuffers& buffers, Handler&& handler)
	{
		auto shared = std::make_shared<std::decay_t<Handler>>(std::forward<Handler>(handler));
		const auto complete = [this, shared](boost::system::error_code code, std::size_t bytes) {
			boost::asio::post(m_context, [shared, code, bytes] { (*shared)(code, bytes); });
		};
		const std::string chunk = nextChunk();
		if (!chunk.empty())
		{
			const std::size_t copied = boost::asio::buffer_copy(buffers, boost::asio::buffer(chunk));
			m_delivered.append(chunk, 0, copied);
			m_position += copied;
			complete({}, copied);
		}
		else if (m_script.after == PeerScript::AfterPayload::EndOfStream)
			complete(boost::asio::error::eof, 0);
		else
			m_pending = [complete] { complete(boost::asio::error::operation_aborted, 0); };
	}

	void cancel()
	{
		if (auto pending = std::exchange(m_pending, nullptr))
			pending();
	}

	const std::string& delivered() const { return m_delivered; }

private:
	/// Up to one chunk of what comes next: the rest of the payload, or in a flood
	/// the payload repeated without end.
	std::string nextChunk() const
	{
		const std::string& payload = m_script.payload;
		if (m_script.after != PeerScript::AfterPayload::Flood)
			return payload.substr(std::min(m_position, payload.size()), m_script.chunkSize);
		std::string chunk;
		for (std::size_t at = m_position; !payload.empty() && chunk.size() < m_script.chunkSize; ++at)
			chunk += payload[at % payload.size()];
		return chunk;
	}

	boost::asio::io_context& m_context;
	const PeerScript& m_script;
	std::size_t m_position = 0;
	std::string m_delivered;
	std::function<void()> m_pending;
};

PeerScript scriptOf(const uint8_t* data, std::size_t size)
{
	PeerScript script;
	if (size < 2)
		return script;
	const std::size_t separatorLength = data[0] % 4;
	script.after = static_cast<PeerScript::AfterPayload>((data[0] / 4) % 3);
	// A flood comes in large chunks, as a socket's reads take what has piled up;
	// single bytes up to the receive limit would only make the run slow.
	script.chunkSize = script.after == PeerScript::AfterPayload::Flood ? 256 * (1 + data[1] % 16) : 1 + data[1];
	const std::size_t start = std::min(size, 2 + separatorLength);
	script.separator.assign(reinterpret_cast<const char*>(data) + 2, start - 2);
	script.payload.assign(reinterpret_cast<const char*>(data) + start, size - start);
	return script;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const bool silenced = (Log::removeSink(Log::consoleSink()), true);
	(void)silenced;

	const PeerScript script = scriptOf(data, size);
	boost::asio::io_context context;
	ScriptedPeer peer(context, script);
	boost::system::error_code code;
	const std::string received = GenericSocketInterface::takeReceived(context, peer, code);

	// One call takes a bounded share, and exactly the bytes the peer delivered, in order.
	REQUIRE(received.size() <= GenericSocketInterface::maxReceiveLength);
	REQUIRE(received == peer.delivered());
	REQUIRE(script.after == PeerScript::AfterPayload::Flood || received.size() <= script.payload.size());
	if (code == boost::asio::error::eof)
		REQUIRE(script.after == PeerScript::AfterPayload::EndOfStream && received == script.payload);

	// The pieces are the received bytes cut at every separator, empty ones left out.
	const auto pieces = GenericSocketInterface::piecesOf(received, script.separator);
	std::size_t cut = 0;
	for (const auto& piece : pieces)
	{
		REQUIRE(!piece.empty());
		REQUIRE(script.separator.empty() || piece.find(script.separator) == std::string::npos);
		cut = received.find(piece, cut);
		REQUIRE(cut != std::string::npos);
		cut += piece.size();
	}
	if (!script.separator.empty())
	{
		const auto parts = String::split(received, script.separator);
		REQUIRE(String::join(parts, script.separator) == received);
		auto nonEmpty = parts;
		nonEmpty.erase(std::remove(nonEmpty.begin(), nonEmpty.end(), std::string()), nonEmpty.end());
		REQUIRE(nonEmpty == pieces);
	}
	else
		REQUIRE(pieces.size() == (received.empty() ? 0u : 1u));
	return 0;
}

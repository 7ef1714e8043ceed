/*
 * Wraps one Boost.Asio TCP socket and its io_context. connect, write and readSome run the context
 * on the caller's thread until their single operation finishes or a deadline passes. startReading
 * then hands the context to a thread of its own that reads continuously into a handler, and from
 * then on send posts writes to that thread's queue. close either ends the link in place on that
 * thread or posts the end to it and joins it.
 */
#include "Support/ur_rtde/TcpLink.h"

#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

namespace ur_rtde {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

struct TcpLink::Impl
{
	asio::io_context io;
	tcp::socket socket{io};
	std::thread thread;
	std::thread::id threadId;
	std::atomic<bool> open{false};
	// Set by close so that endOnThread does not report a deliberate close as a loss.
	std::atomic<bool> closing{false};
	std::string peer;
	// Serialises close calls made from threads other than the link's.
	std::mutex closeMutex;

	// Used by the link's thread only.
	std::array<uint8_t, 16384> readBuffer{};
	std::deque<std::vector<uint8_t>> writeQueue;
	DataHandler onData;
	ClosedHandler onClosed;
	// Set once by endOnThread; reads, writes and posted sends check it and stop.
	bool ended = false;

	/// Runs the io context on the calling thread until done is set; at the
	/// deadline the pending operation is cancelled and timedOut set.
	void runUntil(const bool& done, Clock::time_point deadline, bool& timedOut, bool closeOnTimeout)
	{
		timedOut = false;
		// restart is needed because an earlier run may have left the context stopped.
		io.restart();
		while (!done)
		{
			if (!timedOut)
			{
				if (io.run_one_until(deadline) == 0 && !done)
				{
					// After a timeout the loop keeps running until the aborted operation's handler
					// has run, because that handler writes to the caller's stack variables.
					timedOut = true;
					error_code ignored;
					if (closeOnTimeout)
						socket.close(ignored);
					else
						socket.cancel(ignored);
					io.restart();
				}
			}
			else
				io.run_one();
		}
	}

	void endOnThread(const std::string& reason)
	{
		// A read error, a write error and a close can each arrive, in any order, but the link ends
		// only once.
		if (ended)
			return;
		ended = true;
		open = false;
		error_code ignored;
		socket.shutdown(tcp::socket::shutdown_both, ignored);
		socket.close(ignored);
		// The queue is left alone: a write may still be in flight on its front
		// element, and its handler (which sees ended) is the one to drop it.
		if (!closing && onClosed)
			onClosed(reason);
	}

	void readNext()
	{
		socket.async_read_some(asio::buffer(readBuffer), [this](const error_code& error, size_t size) {
			if (error)
			{
				// End of file means the controller closed the connection and gets its own wording;
				// other errors use Asio's message.
				endOnThread(error == asio::error::eof ? "the controller closed the connection" : error.message());
				return;
			}
			try
			{
				onData(readBuffer.data(), size, Clock::now());
			}
			catch (const std::exception& exception)
			{
				// An exception from the data handler ends the link, with its text as the reason.
				endOnThread(exception.what());
				return;
			}
			if (!ended)
				readNext();
		});
	}

	void writeNext()
	{
		// Only the front element is written, and it stays queued until its write completes, which
		// keeps the buffer alive during async_write.
		asio::async_write(socket, asio::buffer(writeQueue.front()), [this](const error_code& error, size_t) {
			if (ended)
			{
				writeQueue.clear();
				return;
			}
			if (error)
			{
				endOnThread(error.message());
				writeQueue.clear();
				return;
			}
			writeQueue.pop_front();
			if (!writeQueue.empty())
				writeNext();
		});
	}
};

TcpLink::TcpLink()
	: m_impl(std::make_unique<Impl>())
{}

TcpLink::~TcpLink()
{
	close();
}

void TcpLink::connect(const std::string& host, uint16_t port, std::chrono::milliseconds timeout)
{
	Impl& impl = *m_impl;
	impl.peer = host + ":" + std::to_string(port);
	const auto deadline = Clock::now() + timeout;
	tcp::resolver resolver(impl.io);
	tcp::resolver::results_type endpoints;
	bool done = false;
	bool timedOut = false;
	error_code result;
	// The handler captures locals by reference, so the context is run here until it has completed.
	resolver.async_resolve(host, std::to_string(port), [&](const error_code& error, tcp::resolver::results_type found) {
		result = error;
		endpoints = std::move(found);
		done = true;
	});
	impl.io.restart();
	while (!done)
	{
		if (impl.io.run_one_until(deadline) == 0 && !done)
		{
			resolver.cancel();
			impl.io.restart();
			// After cancelling, run drains the resolve handler before the stack variables it
			// writes go away.
			impl.io.run();
			timedOut = true;
		}
	}
	if (timedOut || result)
		throw std::runtime_error("Could not resolve " + host + ": " + (timedOut ? std::string("timed out") : result.message()));

	done = false;
	asio::async_connect(impl.socket, endpoints, [&](const error_code& error, const tcp::endpoint&) {
		result = error;
		done = true;
	});
	// A connect that times out closes the socket instead of only cancelling.
	impl.runUntil(done, deadline, timedOut, true);
	if (timedOut || result)
	{
		error_code ignored;
		impl.socket.close(ignored);
		throw std::runtime_error("Could not connect to " + impl.peer + ": " +
			(timedOut ? std::string("no answer within ") + std::to_string(timeout.count()) + " ms" : result.message()));
	}
	error_code ignored;
	// Small packages go out at once rather than being coalesced; a failure to set the option is
	// ignored.
	impl.socket.set_option(tcp::no_delay(true), ignored);
	impl.open = true;
}

void TcpLink::write(const uint8_t* data, size_t size, std::chrono::milliseconds timeout)
{
	Impl& impl = *m_impl;
	bool done = false;
	bool timedOut = false;
	error_code result;
	asio::async_write(impl.socket, asio::buffer(data, size), [&](const error_code& error, size_t) {
		result = error;
		done = true;
	});
	// The caller's buffer is written directly; the blocking run keeps it valid until the write
	// completes.
	impl.runUntil(done, Clock::now() + timeout, timedOut, false);
	if (timedOut || result)
	{
		impl.open = false;
		throw std::runtime_error(
			"Could not send to " + impl.peer + ": " + (timedOut ? std::string("timed out") : result.message()));
	}
}

void TcpLink::write(const std::string& text, std::chrono::milliseconds timeout)
{
	write(reinterpret_cast<const uint8_t*>(text.data()), text.size(), timeout);
}

size_t TcpLink::readSome(uint8_t* buffer, size_t capacity, std::chrono::milliseconds timeout)
{
	Impl& impl = *m_impl;
	bool done = false;
	bool timedOut = false;
	error_code result;
	size_t received = 0;
	impl.socket.async_read_some(asio::buffer(buffer, capacity), [&](const error_code& error, size_t size) {
		result = error;
		received = size;
		done = true;
	});
	impl.runUntil(done, Clock::now() + timeout, timedOut, false);
	// A read timeout throws but leaves the link marked open, unlike a read error.
	if (timedOut)
		throw std::runtime_error("No answer from " + impl.peer + " within " + std::to_string(timeout.count()) + " ms");
	if (result)
	{
		impl.open = false;
		throw std::runtime_error(result == asio::error::eof ? impl.peer + " closed the connection"
															: "Could not read from " + impl.peer + ": " + result.message());
	}
	return received;
}

void TcpLink::startReading(DataHandler onData, ClosedHandler onClosed)
{
	Impl& impl = *m_impl;
	impl.onData = std::move(onData);
	impl.onClosed = std::move(onClosed);
	impl.io.restart();
	// The first read is queued before the thread starts, so io.run has work and does not return at
	// once.
	impl.readNext();
	impl.thread = std::thread([&impl] { impl.io.run(); });
	// Recorded so close can tell whether it runs on the link's own thread.
	impl.threadId = impl.thread.get_id();
}

bool TcpLink::send(std::vector<uint8_t> bytes)
{
	Impl& impl = *m_impl;
	// Refused before startReading, since without the thread nothing would run the posted write.
	if (!impl.open || !impl.thread.joinable())
		return false;
	// The queue is touched only on the link's thread, so it needs no lock.
	asio::post(impl.io, [&impl, bytes = std::move(bytes)]() mutable {
		if (impl.ended)
			return;
		impl.writeQueue.push_back(std::move(bytes));
		// A write starts only when the queue was empty; otherwise the running write's handler
		// moves on to the next element.
		if (impl.writeQueue.size() == 1)
			impl.writeNext();
	});
	return true;
}

void TcpLink::close()
{
	Impl& impl = *m_impl;
	// Joining its own thread would deadlock, so on the link's thread the link ends in place.
	if (impl.thread.joinable() && std::this_thread::get_id() == impl.threadId)
	{
		impl.closing = true;
		impl.endOnThread("");
		return;
	}
	std::lock_guard<std::mutex> lock(impl.closeMutex);
	impl.closing = true;
	impl.open = false;
	if (impl.thread.joinable())
	{
		// endOnThread closes the socket and aborts the pending read; with no work left, io.run
		// returns and the join completes.
		asio::post(impl.io, [&impl] { impl.endOnThread(""); });
		impl.thread.join();
	}
	else
	{
		error_code ignored;
		// Without a thread there is nothing to post to, so the socket is closed directly.
		impl.socket.close(ignored);
	}
}

bool TcpLink::isOpen() const
{
	return m_impl->open;
}

const std::string& TcpLink::peer() const
{
	return m_impl->peer;
}

}  // namespace ur_rtde

/*
 * Forwards each life-cycle call to the stream's worker, which queues it; the synchronous forms
 * block on the returned future. State and failure text are read from the worker without waiting.
 */
#include "Host/Data/Stream.h"

#include "Host/Core/Log.h"
#include "Host/Data/StreamWorker.h"

namespace {
const char* const logCategory = "Stream";
}

namespace Kestrova {

Stream::Stream(std::string name)
	: Data(std::move(name))
	, m_worker(std::make_unique<StreamWorker>(*this))
{}

Stream::~Stream()
{
	// This is only a warning: the worker is shut down either way, which fails any queued steps.
	if (m_worker->state() != Closed)
		Log::log(Log::Warning, logCategory, "Stream '" + name() + "' destroyed without being closed");
	m_worker->shutdown();
}

std::string Stream::uuid() const
{
	// The address in decimal, so it is unique only among streams alive at the same time.
	return std::to_string(reinterpret_cast<uintptr_t>(this));
}

bool Stream::open()
{
	return openAsync().get();
}
bool Stream::start()
{
	return startAsync().get();
}
bool Stream::stop()
{
	return stopAsync().get();
}
bool Stream::close()
{
	return closeAsync().get();
}

std::future<bool> Stream::openAsync()
{
	return m_worker->request(StreamWorker::Step::Open);
}
std::future<bool> Stream::startAsync()
{
	return m_worker->request(StreamWorker::Step::Start);
}
std::future<bool> Stream::stopAsync()
{
	return m_worker->request(StreamWorker::Step::Stop);
}
std::future<bool> Stream::closeAsync()
{
	return m_worker->request(StreamWorker::Step::Close);
}

Stream::State Stream::currentState() const
{
	return m_worker->state();
}

std::string Stream::lastFailure() const
{
	return m_worker->lastFailure();
}

bool Stream::isRunning() const
{
	State state = currentState();
	return state == Starting || state == Running;
}

Stream::WorkResult Stream::doWork()
{
	// Asking for no further call leaves the worker idle until the next start.
	return WorkResult::noFurtherCall();
}

}  // namespace Kestrova

#include "Host/Data/Stream.h"

#include "Host/Core/Log.h"
#include "Host/Core/Platform.h"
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
	if (m_worker->state() != Closed)
		reportLateClose("Stream");
	m_worker->shutdown();
}

void Stream::noteUse()
{
	m_usedAs.store(&typeid(*this));
}

void Stream::reportLateClose(const std::string& closingClass) const
{
	const std::type_info* usedAs = m_usedAs.load();
	const std::string owner = usedAs ? Platform::demangleTypeName(*usedAs) : std::string("its class");
	Log::log(Log::Error, logCategory,
		"Stream '" + name() + "' was still open when the destructor of " + closingClass + " ran: " + owner +
			" must close it in its own destructor, since its worker may call into the parts already destroyed");
}

std::string Stream::uuid() const
{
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
	noteUse();
	return m_worker->request(StreamWorker::Step::Open);
}
std::future<bool> Stream::startAsync()
{
	noteUse();
	return m_worker->request(StreamWorker::Step::Start);
}
std::future<bool> Stream::stopAsync()
{
	return m_worker->request(StreamWorker::Step::Stop);
}
std::future<bool> Stream::closeAsync()
{
	// Called from a destructor, typeid names the class whose destructor runs: one
	// below the class the stream was used as means the derived part is gone.
	const std::type_info* usedAs = m_usedAs.load();
	if (usedAs && *usedAs != typeid(*this) && m_worker->state() != Closed)
		reportLateClose(Platform::demangleTypeName(typeid(*this)));
	return m_worker->request(StreamWorker::Step::Close);
}

bool Stream::waitForRequestedSteps(std::chrono::milliseconds timeout) const
{
	return m_worker->waitForRequestedSteps(timeout);
}

std::string Stream::lastStepFailure() const
{
	return m_worker->lastStepFailure();
}

Stream::State Stream::currentState() const
{
	return m_worker->state();
}

bool Stream::isRunning() const
{
	State state = currentState();
	return state == Starting || state == Running;
}

Stream::WorkResult Stream::doWork()
{
	return WorkResult::noFurtherCall();
}

}  // namespace Kestrova

/*
 * Hands out share-group ids and defers the deletion of GL buffers to a frame of their group.
 * beginFrame registers a group on first sight and drains its pending list. releaseBuffer queues
 * onto that list from any thread. The group's destroyed signal erases both of its entries, so
 * later releases are dropped and isAlive reports it dead. The mutex covers only the table work; GL
 * calls run after it is released.
 */
#include "Host/Render/ContextManager.h"

#include <QObject>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace Kestrova {
namespace GL {

ContextManager& ContextManager::get()
{
	static ContextManager manager;
	return manager;
}

std::unique_ptr<Context> ContextManager::createContext()
{
	++m_liveContexts;
	// The callback undoes the increment above, so the count covers only contexts not yet
	// destroyed.
	return std::make_unique<Context>([this] { --m_liveContexts; });
}

uint64_t ContextManager::beginFrame(QOpenGLContext* context)
{
	QOpenGLContextGroup* group = context->shareGroup();
	std::vector<unsigned int> doomed;
	uint64_t id = 0;
	bool isNew = false;
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		auto it = m_groups.find(group);
		if (it == m_groups.end())
		{
			it = m_groups.emplace(group, m_nextId++).first;
			// An empty pending list is what makes the id count as alive for isAlive and
			// releaseBuffer.
			m_pendingBuffers[it->second];
			isNew = true;
		}
		id = it->second;
		// Swapping empties the list under the lock, so buffers released meanwhile wait for the
		// next frame.
		doomed.swap(m_pendingBuffers[id]);
	}
	if (isNew)
		QObject::connect(group, &QObject::destroyed, [this, group] { onGroupDestroyed(group); });
	if (!doomed.empty())
		context->functions()->glDeleteBuffers(static_cast<GLsizei>(doomed.size()), doomed.data());
	return id;
}

void ContextManager::releaseBuffer(uint64_t contextId, unsigned int buffer)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	auto it = m_pendingBuffers.find(contextId);
	// A buffer of an unknown or destroyed group is dropped.
	if (it != m_pendingBuffers.end())
		it->second.push_back(buffer);
}

bool ContextManager::isAlive(uint64_t contextId) const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_pendingBuffers.count(contextId) != 0;
}

void ContextManager::onGroupDestroyed(QOpenGLContextGroup* group)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	auto it = m_groups.find(group);
	if (it == m_groups.end())
		return;
	// Erasing the pending list makes the id dead; ids are never reused, since m_nextId only grows.
	m_pendingBuffers.erase(it->second);
	m_groups.erase(it);
}

}  // namespace GL
}  // namespace Kestrova

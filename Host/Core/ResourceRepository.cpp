/*
 * Keeps a process-wide list of resource repositories and forwards name-based lookups to them.
 * Every access to the list and every forwarded query holds one recursive mutex. Because the mutex
 * is recursive, a repository's query may call query or contains again on the same thread without
 * deadlocking.
 */
#include "Host/Core/ResourceRepository.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace Kestrova {
namespace Resource {
namespace {

// Queries run under the registry lock so that a repository cannot be
// unregistered (and destroyed) while one of its queries is still running.
struct Registry
{
	std::recursive_mutex mutex;
	std::vector<Repository*> repositories;
};

Registry& registry()
{
	static Registry instance;
	return instance;
}

// The caller must hold the registry mutex. When two repositories share a name, the one registered
// first answers.
Repository* find(const std::string& name)
{
	for (auto* repository : registry().repositories)
		if (repository->name() == name)
			return repository;
	return nullptr;
}

}  // namespace

Repository::~Repository()
{
	removeRepository(this);
}

void addRepository(Repository* repository)
{
	// A null pointer is ignored, and registering the same pointer twice keeps a single entry.
	if (!repository)
		return;
	std::lock_guard<std::recursive_mutex> lock(registry().mutex);
	auto& list = registry().repositories;
	if (std::find(list.begin(), list.end(), repository) == list.end())
		list.push_back(repository);
}

void removeRepository(Repository* repository)
{
	std::lock_guard<std::recursive_mutex> lock(registry().mutex);
	auto& list = registry().repositories;
	// Removing a pointer that is not registered does nothing.
	list.erase(std::remove(list.begin(), list.end(), repository), list.end());
}

std::optional<ByteBuffer> query(const std::string& repositoryName, const std::string& resourceName)
{
	std::lock_guard<std::recursive_mutex> lock(registry().mutex);
	Repository* repository = find(repositoryName);
	if (!repository)
		return std::nullopt;
	return repository->query(resourceName);
}

bool contains(const std::string& repositoryName, const std::string& resourceName)
{
	std::lock_guard<std::recursive_mutex> lock(registry().mutex);
	Repository* repository = find(repositoryName);
	return repository && repository->contains(resourceName);
}

}  // namespace Resource
}  // namespace Kestrova

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Host/Core/ByteBuffer.h"

namespace Kestrova {
namespace Resource {

/// A named set of resources compiled into a library. A repository registers
/// itself (usually from a static initialiser) and is unregistered by this base
/// class when it is destroyed, e.g. when its library unloads.
class Repository
{
public:
	Repository() = default;
	Repository(const Repository&) = delete;
	Repository& operator=(const Repository&) = delete;
	virtual ~Repository();

	virtual std::string name() const = 0;
	virtual bool contains(const std::string_view& resourceName) const = 0;
	/// The bytes of the resource, or nothing when the repository does not hold it
	/// or cannot produce it. Must be safe to call from several threads at once.
	virtual std::optional<ByteBuffer> query(const std::string_view& resourceName) const = 0;
};

/// Registration may happen during static initialisation: the registry is a
/// function-local static and guarded by its own mutex.
void addRepository(Repository* repository);
void removeRepository(Repository* repository);

/// Forwards to the registered repository of that name; nothing when there is none.
std::optional<ByteBuffer> query(const std::string& repositoryName, const std::string& resourceName);
bool contains(const std::string& repositoryName, const std::string& resourceName);

}  // namespace Resource
}  // namespace Kestrova

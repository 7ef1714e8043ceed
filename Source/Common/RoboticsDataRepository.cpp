#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Host/Core/ByteBuffer.h"
#include "Host/Core/ResourceRepository.h"
#include "Host/Core/ZstdContext.h"
#include "Source/Common/EmbeddedResource.h"

// The build links every program that uses this module with
// --undefined=kestrovaRoboticsDataRepositoryAnchor, which keeps this file, and
// so the registration below, even though no code calls into it.
extern "C"
{
	extern const char kestrovaRoboticsDataRepositoryAnchor;
	const char kestrovaRoboticsDataRepositoryAnchor = 0;
}

namespace Kestrova {
namespace Robotics {
namespace {

/// The robot descriptions compiled into the library, served to the host as the
/// resource repository "RoboticsData" ("robres://" paths).
///
/// Threads: built and registered by the static initialiser while the library
/// loads, destroyed (and unregistered by the base class) when it unloads. In
/// between, queries come from any thread at once without a lock: the table is
/// never written after construction, and the zstd context takes a fresh
/// decoder for every call.
class Repository_RoboticsData : public Resource::Repository
{
public:
	Repository_RoboticsData()
	{
		for (size_t index = 0; index < embeddedResourceCount; ++index)
		{
			const EmbeddedResource& resource = embeddedResources[index];
			m_resources[resource.name].emplace_back(resource.data, resource.size);
		}
		Resource::addRepository(this);
	}

	std::string name() const override { return "RoboticsData"; }

	bool contains(const std::string_view& resourceName) const override
	{
		return m_resources.count(std::string(resourceName)) > 0;
	}

	/// Decompresses on every call: the callers (robot factory, mesh provider)
	/// cache what they build from the bytes.
	std::optional<ByteBuffer> query(const std::string_view& resourceName) const override
	{
		auto found = m_resources.find(std::string(resourceName));
		if (found == m_resources.end())
			return std::nullopt;
		const std::vector<ByteBufferView>& chunks = found->second;
		if (chunks.size() == 1)
			return m_zstd.decompress(chunks.front());

		size_t total = 0;
		for (const ByteBufferView& chunk : chunks)
			total += chunk.size();
		ByteBuffer frame(total);
		size_t offset = 0;
		for (const ByteBufferView& chunk : chunks)
		{
			std::copy(chunk.data(), chunk.data() + chunk.size(), frame.data() + offset);
			offset += chunk.size();
		}
		return m_zstd.decompress(frame);
	}

private:
	/// Resource name -> views of the compressed chunks in read-only data, in order;
	/// together they form one zstd frame.
	std::unordered_map<std::string, std::vector<ByteBufferView>> m_resources;
	Compression::zstd::Context m_zstd;
};

Repository_RoboticsData repositoryInstance;

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova

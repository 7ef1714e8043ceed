/*
 * Loads robot meshes by reference, keeps each loaded result in a process-wide cache and hands out
 * copies. getMesh normalises the reference and sends data-file references to getDataFileMesh.
 * Otherwise it picks a host reader or assimp by extension and can scale metres to millimetres with
 * convertMeshToMm before caching. One mutex guards the cache, while reading and parsing run
 * outside it.
 */
#include "Source/Visualization/RobotMeshProvider.h"

#include <cctype>
#include <climits>
#include <set>

#include "Host/Core/Path.h"
#include "Host/Core/StringUtils.h"
#include "Host/Geometry/KestrovaFile.h"
#include "Host/Geometry/MeshIO.h"
#include "Host/Geometry/MeshProcessing.h"
#include "Source/Common/IO.h"
#include "Source/Visualization/MeshIO.h"
#include "Source/Visualization/RoboticsMeshIO.h"

namespace Kestrova {

namespace {

const std::string fileScheme = "file://";
const std::string dataFileMarker = ".ksv:mesh";
const std::string meshMarker = ":mesh";

/// Reads a mesh index the way a decimal string-to-int conversion does (leading
/// white space and a sign accepted, anything after the digits ignored), but
/// without throwing: false for text without digits or beyond the int range. A
/// broken reference in a description must give no mesh, not end the loader.
bool parseIndex(const std::string& text, int& index)
{
	size_t position = 0;
	while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position])))
		++position;
	bool negative = false;
	if (position < text.size() && (text[position] == '+' || text[position] == '-'))
		negative = text[position++] == '-';
	long long value = 0;
	bool digits = false;
	for (; position < text.size() && std::isdigit(static_cast<unsigned char>(text[position])); ++position)
	{
		digits = true;
		value = value * 10 + (text[position] - '0');
		// Stops once the value passes INT_MAX + 1, so a long run of digits cannot overflow long
		// long; INT_MAX + 1 itself is let through for "-2147483648".
		if (value > static_cast<long long>(INT_MAX) + 1)
			return false;
	}
	if (!digits)
		return false;
	value = negative ? -value : value;
	// Example: " -12abc" gives -12, "2147483648" fails here, and "-2147483648" gives INT_MIN.
	if (value < INT_MIN || value > INT_MAX)
		return false;
	index = static_cast<int>(value);
	return true;
}

/// The extensions the host's own readers take; every other one goes to assimp.
bool isHostFormat(const std::string& extension)
{
	static const std::set<std::string> supportedExtensions = {"stl", "off", "vtk", "ply", "obj", "surf", "grid", "3mf"};
	return supportedExtensions.count(extension) > 0;
}

}  // namespace

RobotMeshProvider& RobotMeshProvider::get()
{
	static RobotMeshProvider provider;
	return provider;
}

std::unique_ptr<Mesh> RobotMeshProvider::getMesh(std::string reference, bool convertToMm)
{
	if (String::startsWith(reference, fileScheme))
		String::replaceAll(reference, fileScheme, "");
	if (reference.find(dataFileMarker) != std::string::npos)
		return getDataFileMesh(reference, convertToMm);

	{
		std::lock_guard<std::mutex> lock(m_mutex);
		const auto cached = m_cache.find(reference);
		// An entry that is empty or holds null counts as a miss, and the reference is loaded
		// again.
		if (cached != m_cache.end() && !cached->second.empty() && cached->second.front())
			return std::make_unique<Mesh>(*cached->second.front());
	}

	std::unique_ptr<Mesh> mesh;
	const std::string extension = String::toLowerCopy(Filesystem::Path(reference).extension());
	if (isHostFormat(extension))
	{
		// A reference that resolves to a file goes to the host reader by path; otherwise its bytes
		// go to the reader that takes a buffer.
		if (const auto path = Robotics::IO::resolvePathToFilesystem(reference))
			mesh.reset(MeshIO::load(path->toString(), nullptr, false, false, false, false));
		else if (const auto bytes = Robotics::IO::readFile(reference))
			mesh.reset(RoboticsMeshIO::load(
				reinterpret_cast<const char*>(bytes->data()), bytes->size(), reference, nullptr, true, true, true, true));
	}
	else
		mesh = Robotics::MeshIO::loadWithAssimp(reference, false);
	// Failures are not cached, so the next request tries again.
	if (!mesh || (convertToMm && !convertMeshToMm(*mesh)))
		return nullptr;

	std::lock_guard<std::mutex> lock(m_mutex);
	auto copy = std::make_unique<Mesh>(*mesh);
	std::vector<std::unique_ptr<Mesh>> entry;
	entry.push_back(std::move(mesh));
	// The original stays in the cache and the copy is returned, so callers never share the cached
	// mesh; a concurrent load of the same reference overwrites this entry.
	m_cache[reference] = std::move(entry);
	return copy;
}

std::unique_ptr<Mesh> RobotMeshProvider::getDataFileMesh(const std::string& reference, bool convertToMm)
{
	const auto parts = String::split(reference, meshMarker);
	// Example: "parts.ksv:mesh3" splits into "parts.ksv" and "3".
	const std::string& filePart = parts.front();
	const std::string& indexText = parts.back();

	bool known = false;
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		known = m_cache.count(filePart) > 0;
	}
	if (!known)
	{
		if (auto bytes = Robotics::IO::readFile(filePart))
		{
			std::vector<char> content(bytes->data(), bytes->data() + bytes->size());
			KestrovaFile file(content);
			if (auto data = file.load(-1))
			{
				auto meshes = data->extractAll<Mesh>();
				for (auto& mesh : meshes)
					if (convertToMm && !convertMeshToMm(*mesh))
						mesh.reset();
				std::lock_guard<std::mutex> lock(m_mutex);
				m_cache[filePart] = std::move(meshes);
			}
		}
	}

	int index = 0;
	if (!indexText.empty() && !parseIndex(indexText, index))
		return nullptr;
	std::lock_guard<std::mutex> lock(m_mutex);
	// operator[] inserts an empty entry for a file that could not be read or parsed, which is how
	// that file is remembered as empty.
	const auto& meshes = m_cache[filePart];
	// A negative index wraps to a large unsigned value, for example -1 to 4294967295, and fails
	// the size check.
	const auto position = static_cast<unsigned int>(index);
	if (position < meshes.size() && meshes[position])
		return std::make_unique<Mesh>(*meshes[position]);
	return nullptr;
}

bool convertMeshToMm(Mesh& mesh)
{
	// Example: a vertex at (0.25, 0, 1) metres becomes (250, 0, 1000).
	const Eigen::Matrix4d metresToMillimetres = Eigen::Vector4d(1000, 1000, 1000, 1).asDiagonal();
	return MeshProcessing::Misc::burnInTransformation(mesh, metresToMillimetres);
}

}  // namespace Kestrova
